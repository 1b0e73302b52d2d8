#pragma once
// The one rules object of the process, built with this game's fixed parameters during static
// initialisation (before the application object) and destroyed at exit after it. The client only asks it
// questions; trump suit and level rank are always passed by the caller.

#include "rules/VuSkRule.h"

CVuSkRule& Rules();
