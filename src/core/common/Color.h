#pragma once

// Moved beside the ports, which share it with the core.
#include "platform/Color.h"
