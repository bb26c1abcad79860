/*
 * Populating adds nothing, so the list starts out empty.
 */
#include <Log/OptionsList.h>

void COptionsList::Populate() {}
