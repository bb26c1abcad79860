// Publishers and signatures for tests, made with the openssl command at test time.
#pragma once

#include <string>

// Makes a key and a self-signed certificate with the common name in the folder: <name>.key and
// <name>.pem. False when openssl fails.
bool MakeTestPublisher(const std::string& folder, const std::string& name);
// Signs the file with that publisher's key: a detached DER signature in <file>.p7s.
bool SignTestFile(const std::string& file, const std::string& folder, const std::string& name);
