// Points up: the operating-system layer reaching for the session base.
#pragma once
#include "quill_session/base.h"
