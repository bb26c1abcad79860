// Signature checks of files (WinVerifyTrust) on OpenSSL.
// A file's signature is a detached CMS (PKCS #7) signature of its bytes in the file beside it named
// like it with ".p7s" added, in DER or PEM form. It is valid when it verifies over the file's bytes and
// its signing certificate is one of the trusted publisher certificates, or is issued by one: the PEM
// files (*.pem, *.crt) of the trusted-publishers folder, $MC_TRUSTED_PUBLISHERS when set, else the
// folder of the build setting MC_TRUSTED_PUBLISHERS_DIR.
#pragma once

#include <Win32/Unknown.h>

#define TRUST_E_NOSIGNATURE ((LONG)0x800B0100L)
#define TRUST_E_SUBJECT_FORM_UNKNOWN ((LONG)0x800B0003L)
#define TRUST_E_PROVIDER_UNKNOWN ((LONG)0x800B0001L)
#define TRUST_E_BAD_DIGEST ((LONG)0x80096010L)
#define CERT_E_UNTRUSTEDROOT ((LONG)0x800B0109L)
#define CERT_E_EXPIRED ((LONG)0x800B0101L)

#define WTD_UI_ALL 1
#define WTD_UI_NONE 2
#define WTD_REVOKE_NONE 0
#define WTD_CHOICE_FILE 1
#define WTD_STATEACTION_IGNORE 0
#define WTD_STATEACTION_VERIFY 1
#define WTD_STATEACTION_CLOSE 2

typedef struct WINTRUST_FILE_INFO_ {
  DWORD cbStruct;
  LPCWSTR pcwszFilePath;
  HANDLE hFile;
  GUID* pgKnownSubject;
} WINTRUST_FILE_INFO, *PWINTRUST_FILE_INFO;

typedef struct _WINTRUST_DATA {
  DWORD cbStruct;
  LPVOID pPolicyCallbackData;
  LPVOID pSIPClientData;
  DWORD dwUIChoice;
  DWORD fdwRevocationChecks;
  DWORD dwUnionChoice;
  WINTRUST_FILE_INFO* pFile;
  DWORD dwStateAction;
  HANDLE hWVTStateData;
  LPWSTR pwszURLReference;
  DWORD dwProvFlags;
  DWORD dwUIContext;
} WINTRUST_DATA, *PWINTRUST_DATA;

// {00AAC56B-CD44-11d0-8CC2-00C04FC295EE}
extern "C" const GUID WINTRUST_ACTION_GENERIC_VERIFY_V2;

extern "C" {
// 0 when the file's signature is valid; TRUST_E_NOSIGNATURE without a signature file,
// TRUST_E_BAD_DIGEST when it does not verify over the bytes, CERT_E_UNTRUSTEDROOT when its signer is
// not a trusted publisher, TRUST_E_PROVIDER_UNKNOWN for another action, TRUST_E_SUBJECT_FORM_UNKNOWN
// for another subject than a file path.
LONG WinVerifyTrust(HWND window, GUID* action, LPVOID data);
// The publisher of a file's valid signature: the subject name of its signing certificate (one line,
// RFC 2253 form). Returns the WinVerifyTrust result; the name is empty unless it is 0.
LONG McGetSignaturePublisher(LPCWSTR path, LPWSTR name, DWORD size);
}
