// DOS services on this machine, one include for callers: the host and its pending I/O result,
// drives and directories, directory search, record and text files, devices, volume labels.
#pragma once

#include "platform/dos_devices.h"
#include "platform/dos_drives.h"
#include "platform/dos_errors.h"
#include "platform/dos_files.h"
#include "platform/dos_host.h"
#include "platform/dos_labels.h"
#include "platform/dos_names.h"
#include "platform/dos_search.h"
#include "platform/dos_textfiles.h"
