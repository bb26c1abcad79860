// Resource ids of MCShell.
#pragma once

#define IDS_PROJNAME 100
#define IDR_MCSHELL 101
#define IDR_THUMBNAILPROVIDER 102
#define IDR_PROJECT_BADGE 103
#define IDR_DOCUMENT_BADGE 104
