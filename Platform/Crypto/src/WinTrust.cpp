/*
 * Checks a file against the detached signature beside it and can name the signer. Both entry
 * points turn the wide path into UTF-8 and pass it to Verify, which reads file and signature
 * whole, checks the bytes first and the signer's certificate second, so the two failures get
 * different codes. The trusted certificates are loaded again for each check that gets that far, so
 * a change to the folder counts from the next call.
 */
#include <Crypto/WinTrust.h>

#include <Win32/StringApi.h>
#include <Win32/WinError.h>

#include <dirent.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>

extern "C" const GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {
    0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

namespace {

std::string Utf8(LPCWSTR text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminating zero, so 1 is an empty text and 0 a failed conversion.
  if (n <= 1) return std::string();
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.pop_back();
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool ReadAll(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string TrustedFolder() {
  if (const char* folder = getenv("MC_TRUSTED_PUBLISHERS")) return folder;
  return MC_TRUSTED_PUBLISHERS_DIR;
}

bool EndsWith(const std::string& text, const char* tail) {
  size_t n = strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The caller frees the store. A folder that cannot be opened gives a store without certificates,
// against which no signer passes.
X509_STORE* TrustedStore() {
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return nullptr;
  // A trusted publisher certificate is an anchor by itself, whoever issued it.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  // CMS_verify otherwise expects a certificate fit for S/MIME signing; this admits publisher
  // certificates marked for other uses.
  X509_STORE_set_purpose(store, X509_PURPOSE_ANY);
  std::string folder = TrustedFolder();
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (!EndsWith(name, ".pem") && !EndsWith(name, ".crt")) continue;
      BIO* bio = BIO_new_file((folder + "/" + name).c_str(), "r");
      if (bio == nullptr) continue;
      // One file may hold several certificates. The loop ends with a failed read, whose queued
      // error is cleared below.
      while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, cert);
        // The store holds its own reference, so this one must go.
        X509_free(cert);
      }
      ERR_clear_error();
      BIO_free(bio);
    }
    closedir(dir);
  }
  return store;
}

CMS_ContentInfo* ReadSignature(const std::string& bytes) {
  BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
  CMS_ContentInfo* cms = d2i_CMS_bio(bio, nullptr);
  if (cms == nullptr) {
    BIO_free(bio);
    // The DER attempt has consumed input, so the PEM attempt needs a new BIO from the first byte.
    // The result is null when neither form fits.
    bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    cms = PEM_read_bio_CMS(bio, nullptr, nullptr, nullptr);
  }
  BIO_free(bio);
  return cms;
}

// Verifies the file; on success *publisher receives the signer's subject.
LONG Verify(const std::string& path, std::string* publisher) {
  std::string content, signature;
  if (!ReadAll(path, content)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (!ReadAll(path + ".p7s", signature)) return TRUST_E_NOSIGNATURE;
  CMS_ContentInfo* cms = ReadSignature(signature);
  if (cms == nullptr) {
    ERR_clear_error();
    return TRUST_E_NOSIGNATURE;
  }
  LONG result = 0;
  // The BIO reads the string's memory without copying it, so content must outlive it. CMS_BINARY
  // in the calls below keeps line ends untranslated, which would otherwise change the digest.
  BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  // First the bytes alone, then the signer against the trusted publishers.
  if (CMS_verify(cms, nullptr, nullptr, data, nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
    result = TRUST_E_BAD_DIGEST;
  } else {
    X509_STORE* store = TrustedStore();
    // The first check has read this BIO to its end; a second one over it would see no bytes.
    BIO_free(data);
    data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    // The bytes have already passed, so a failure here, a null store included, is reported as an
    // untrusted signer.
    if (store == nullptr || CMS_verify(cms, nullptr, store, data, nullptr, CMS_BINARY) != 1) {
      result = CERT_E_UNTRUSTEDROOT;
    } else if (publisher != nullptr) {
      // Available after a successful CMS_verify. The stack is the caller's but the certificates
      // belong to cms, so just the stack is freed.
      STACK_OF(X509)* signers = CMS_get0_signers(cms);
      if (signers != nullptr && sk_X509_num(signers) > 0) {
        BIO* name = BIO_new(BIO_s_mem());
        X509_NAME_print_ex(name, X509_get_subject_name(sk_X509_value(signers, 0)), 0, XN_FLAG_RFC2253);
        char* text = nullptr;
        long length = BIO_get_mem_data(name, &text);
        // The text lies inside the BIO without a terminating zero, so it is copied by length
        // before the BIO is freed.
        publisher->assign(text, length);
        BIO_free(name);
      }
      sk_X509_free(signers);
    }
    X509_STORE_free(store);
  }
  ERR_clear_error();
  BIO_free(data);
  CMS_ContentInfo_free(cms);
  return result;
}

}  // namespace

extern "C" LONG WinVerifyTrust(HWND window, GUID* action, LPVOID data) {
  (void)window;
  if (action == nullptr || memcmp(action, &WINTRUST_ACTION_GENERIC_VERIFY_V2, sizeof(GUID)) != 0)
    return TRUST_E_PROVIDER_UNKNOWN;
  WINTRUST_DATA* trust = static_cast<WINTRUST_DATA*>(data);
  if (trust == nullptr || trust->dwUnionChoice != WTD_CHOICE_FILE || trust->pFile == nullptr ||
      trust->pFile->pcwszFilePath == nullptr)
    return TRUST_E_SUBJECT_FORM_UNKNOWN;
  // Verify keeps no state, so closing has nothing to release. The subject is checked first even
  // for a close.
  if (trust->dwStateAction == WTD_STATEACTION_CLOSE) return 0;
  return Verify(Utf8(trust->pFile->pcwszFilePath), nullptr);
}

extern "C" LONG McGetSignaturePublisher(LPCWSTR path, LPWSTR name, DWORD size) {
  // Emptied before any check, so each failing return leaves an empty name.
  if (name != nullptr && size > 0) name[0] = 0;
  if (path == nullptr) return TRUST_E_SUBJECT_FORM_UNKNOWN;
  std::string publisher;
  LONG result = Verify(Utf8(path), &publisher);
  if (result == 0 && name != nullptr && size > 0)
    MultiByteToWideChar(CP_UTF8, 0, publisher.c_str(), -1, name, static_cast<int>(size));
  // Keeps the buffer terminated even when the name does not fit.
  if (name != nullptr && size > 0) name[size - 1] = 0;
  return result;
}
