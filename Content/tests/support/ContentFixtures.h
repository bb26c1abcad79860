// Files the content tests serve: a small PNG picture and sample archives.
#pragma once

#include <string>

// A PNG picture of the size, filled with one colour.
std::string MakeTestPng(int width, int height);
std::string Base64(const std::string& bytes);
