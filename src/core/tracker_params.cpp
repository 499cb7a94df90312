/*
 * Owns the shared parameter record, supplies the hosts' starting values and keeps strides at least
 * 1.
 */
#include "core/tracker_params.h"

#include <iostream>

TrackerParams trackerParams;

TrackerParams hostTrackerParams() {
    TrackerParams p;
    p.maxDistance = hostMaxDistance;
    return p;
}

int32_t usableStride(int32_t stride) {
    if (stride >= 1) return stride;
    std::cerr << "stride " << stride << " is below 1; using 1" << std::endl;
    return 1;
}
