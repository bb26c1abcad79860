// WinINet: sessions, connections and HTTP requests whose bodies are written piece by piece.
// Closing a handle from another thread cancels what runs on it (and on the handles opened from it):
// the blocked call returns FALSE with ERROR_INTERNET_OPERATION_CANCELLED.
#pragma once

#include <Win32/WinTypes.h>

typedef LPVOID HINTERNET;
typedef WORD INTERNET_PORT;

#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_SERVICE_HTTP 3
#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

#define INTERNET_SCHEME_UNKNOWN (-1)
#define INTERNET_SCHEME_FTP 1
#define INTERNET_SCHEME_GOPHER 2
#define INTERNET_SCHEME_HTTP 3
#define INTERNET_SCHEME_HTTPS 4
typedef int INTERNET_SCHEME;

#define ICU_ESCAPE 0x80000000u
#define ICU_DECODE 0x10000000

#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_EXISTING_CONNECT 0x20000000
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000
#define INTERNET_FLAG_SECURE 0x00800000
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100
#define INTERNET_FLAG_NO_UI 0x00000200
#define INTERNET_FLAG_HYPERLINK 0x00000400
#define INTERNET_FLAG_RESYNCHRONIZE 0x00000800

#define HTTP_ADDREQ_FLAG_ADD 0x20000000
#define HTTP_ADDREQ_FLAG_REPLACE 0x80000000u
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_FLAG_NUMBER 0x20000000

#define FLAG_ICC_FORCE_CONNECTION 0x00000001

#define INTERNET_OPTION_CONNECT_TIMEOUT 2
#define INTERNET_OPTION_SEND_TIMEOUT 5
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6

#define ERROR_INTERNET_TIMEOUT 12002L
#define ERROR_INTERNET_INTERNAL_ERROR 12004L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_OPERATION_CANCELLED 12017L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_CONNECTION_RESET 12031L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_HTTP_HEADER_NOT_FOUND 12150L
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152L

typedef struct {
  DWORD dwStructSize;
  LPWSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPWSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPWSTR lpszUserName;
  DWORD dwUserNameLength;
  LPWSTR lpszPassword;
  DWORD dwPasswordLength;
  LPWSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPWSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
} URL_COMPONENTSW, *LPURL_COMPONENTSW;
typedef URL_COMPONENTSW URL_COMPONENTS;

typedef struct _INTERNET_BUFFERSW {
  DWORD dwStructSize;
  struct _INTERNET_BUFFERSW* Next;
  LPCWSTR lpcszHeader;
  DWORD dwHeadersLength;
  DWORD dwHeadersTotal;
  LPVOID lpvBuffer;
  DWORD dwBufferLength;
  DWORD dwBufferTotal;
  DWORD dwOffsetLow;
  DWORD dwOffsetHigh;
} INTERNET_BUFFERSW, *LPINTERNET_BUFFERSW;
typedef INTERNET_BUFFERSW INTERNET_BUFFERS;

extern "C" {
HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags);
// With ICU_ESCAPE, blanks, controls and characters outside ASCII become %XX of their UTF-8 bytes.
BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, LPDWORD length, DWORD flags);
// Components with a buffer and length receive copies; a missing port takes the scheme's default.
// ICU_DECODE turns %XX sequences of the copied components into their characters (UTF-8 bytes); %00 stays
// as it is, so a component never holds a character 0.
BOOL InternetCrackUrlW(LPCWSTR url, DWORD length, DWORD flags, LPURL_COMPONENTSW components);
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user, LPCWSTR password,
                           DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR object, LPCWSTR version, LPCWSTR referrer,
                           LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context);
// "Name: value\r\n" lines; length (DWORD)-1 for a terminated text.
BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers);
// Connects and sends the request line and headers announcing dwBufferTotal bytes of body.
BOOL HttpSendRequestExW(HINTERNET request, LPINTERNET_BUFFERSW buffersIn, LPINTERNET_BUFFERSW buffersOut,
                        DWORD flags, DWORD_PTR context);
// Sends body bytes; returns when the connection took them.
BOOL InternetWriteFile(HINTERNET file, LPCVOID buffer, DWORD length, LPDWORD written);
// Finishes the body and reads the server's answer.
BOOL HttpEndRequestW(HINTERNET request, LPINTERNET_BUFFERSW buffersOut, DWORD flags, DWORD_PTR context);
// Opens an http or https URL with a GET (redirects followed) and returns when the answer's headers
// arrived; whatever the status, the handle reads the body. Null with the error when there is no answer.
HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headersLength, DWORD flags,
                           DWORD_PTR context);
// Body bytes of an InternetOpenUrl handle: fills the buffer unless the body ends; *read 0 at its end.
// A body shorter than its Content-Length or a broken connection fails with
// ERROR_INTERNET_CONNECTION_ABORTED.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD size, LPDWORD read);
// With FLAG_ICC_FORCE_CONNECTION, whether a TCP connection to the URL's host and port can be made
// (ERROR_INTERNET_CANNOT_CONNECT otherwise). Without it the URL is only checked for a host.
BOOL InternetCheckConnectionW(LPCWSTR url, DWORD flags, DWORD reserved);
// HTTP_QUERY_STATUS_CODE and HTTP_QUERY_CONTENT_LENGTH (ERROR_HTTP_HEADER_NOT_FOUND without one), as
// text or with HTTP_QUERY_FLAG_NUMBER as a DWORD.
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD length, LPDWORD index);
// Timeouts in milliseconds (DWORD values).
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length);
BOOL InternetCloseHandle(HINTERNET handle);
}

#define InternetOpen InternetOpenW
#define InternetOpenUrl InternetOpenUrlW
#define InternetCheckConnection InternetCheckConnectionW
#define InternetCanonicalizeUrl InternetCanonicalizeUrlW
#define InternetCrackUrl InternetCrackUrlW
#define InternetConnect InternetConnectW
#define HttpOpenRequest HttpOpenRequestW
#define HttpAddRequestHeaders HttpAddRequestHeadersW
#define HttpSendRequestEx HttpSendRequestExW
#define HttpEndRequest HttpEndRequestW
#define HttpQueryInfo HttpQueryInfoW
#define InternetSetOption InternetSetOptionW
