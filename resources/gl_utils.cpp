#include "resources/gl_utils.h"
