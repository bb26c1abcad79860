// Publishes the running program's file associations to the desktop; the number of desktop entries written.
#pragma once

int PublishDesktopAssociations();
