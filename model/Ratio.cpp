#include "model/Ratio.h"
