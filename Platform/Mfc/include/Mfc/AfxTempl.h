// Collection templates.
#pragma once

#include <Mfc/CList.h>
