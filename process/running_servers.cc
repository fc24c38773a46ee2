#include "process/running_servers.h"
