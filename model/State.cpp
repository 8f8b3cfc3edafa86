#include "model/State.h"
