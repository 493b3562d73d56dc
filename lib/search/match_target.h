#pragma once

#include "sky/target_cone.h"
