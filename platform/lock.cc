#include "platform/lock.h"
