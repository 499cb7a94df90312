#include "acquisition/depth_sensor.h"
