// Records, callback handles and messages shared by the content service libraries and their clients.
#pragma once

#include <Win32/Unknown.h>

#define SAMPLE_TYPE_SCENE 0x00000001
#define SAMPLE_TYPE_SET 0x00000002
#define SAMPLE_TYPE_TUTORIAL 0x00000004
#define SAMPLE_TYPE_VIDEO 0x00000008
#define SAMPLE_FLAG_INCLUDED 0x00000100

#define OPERATION_CANCELLED ((HRESULT)2)
#define OPERATION_PENDING ((HRESULT)3)

#define CBM_START 0x700
#define CBM_DONE 0x701
#define CBM_ERROR 0x702
#define CBM_CANCELLED 0x703
#define CBM_STATUS 0x704
#define CBM_PROGRESS 0x705
#define CBM_PROCESS_RUNNING 0x706

// Operation codes of a callback handle.
#define OPERATION_INSTALL_SAMPLE 1
#define OPERATION_INSTALL_AUTO_CONTENT 2
#define OPERATION_GET_SAMPLES_LIST 3
#define OPERATION_UPDATE 1

// (code = message - 0x700, value, user data); the result becomes the window procedure's.
typedef LONG(WINAPI* OperationCallback)(LONG code, LONG_PTR value, void* userData);

typedef struct _SAMPLE_PRIVATE_INFO {
  GUID guidOwner;
  BOOL bReachable;
  BOOL bDownloadable;
  BYTE abHead[256];
  WCHAR szFileName[1024];
  WCHAR szMimeType[100];
} SAMPLE_PRIVATE_INFO;

typedef struct _SAMPLE_INFO {
  DWORD dwFlags;
  WCHAR szType[50];
  WCHAR szVersion[10];
  WCHAR szName[200];
  WCHAR szLink[1024];
  WCHAR szID[20];
  DWORD dwReserved;
  LPWSTR pszDescription;
  void* pImage;
  SAMPLE_PRIVATE_INFO* pPrivate;
} SAMPLE_INFO;
