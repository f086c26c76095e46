#include "platform/dos_error.h"
