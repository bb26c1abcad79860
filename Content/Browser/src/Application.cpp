/*
 * Defines the global application object, which is constructed before the program's entry function
 * runs.
 */
#include "CApplication.h"

CApplication theApp;
