#include "support/WaitUntil.h"
