#include "model/Row.h"
