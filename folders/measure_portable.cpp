// Placeholder until the backend lands.
#include "folders/backends.h"
