/* The version of every deliverable of one build: the version resources take their numbers from
   here, and the About dialog shows them as read back from the file. */
#ifndef QV_VERSION_H
#define QV_VERSION_H

#define QV_VERSION_MAJOR 1
#define QV_VERSION_MINOR 0
#define QV_VERSION_BUILD 2
#define QV_VERSION_REVISION 1
#define QV_VERSION_TEXT "1.0.2.1"

#endif
