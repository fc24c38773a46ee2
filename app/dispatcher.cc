#include "app/dispatcher.h"
