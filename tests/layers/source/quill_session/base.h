// The session base, which may include the operating-system layer.
#pragma once
#include "quill_os/os.h"
