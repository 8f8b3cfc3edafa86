#include "model/Stack.h"
