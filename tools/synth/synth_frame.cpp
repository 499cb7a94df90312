/*
 * Builds one synthetic frame from its number. The sampled scene is rendered once, and the depth
 * image comes from that rendering either as it is or with camera artefacts. The labels are taken
 * from the same scene, so they match the depth whichever way it was made.
 */
#include "synth/synth_frame.h"

#include "acquisition/point_cloud.h"
#include "common/seeded_engine.h"

namespace {
constexpr uint64_t noiseStream = 2;
}

PinholeCamera kinectCamera() {
    PinholeCamera camera;
    camera.focal = focalLengthFrom(120, 0.1042 * 2.0);
    camera.cx = principalColumn;
    camera.cy = principalRow;
    return camera;
}

SynthFrame renderFrame(const SynthOptions& options, const PinholeCamera& camera, const ArtifactSettings& artifacts,
                       bool clean, int frame, bool parallel) {
    const Scene scene = sampleScene(options, camera, frame);
    const RenderedDepth rendered = renderScene(scene, camera, parallel);
    SynthFrame out;
    if (clean) {
        out.depth = cleanDepth(rendered);
    } else {
        // Seeded by frame number, so a frame's noise does not depend on which frames were rendered
        // before it.
        std::mt19937_64 noise = seededEngine(options.seed, noiseStream, static_cast<uint64_t>(frame));
        out.depth = applyDepthArtifacts(rendered, camera, artifacts, noise);
    }
    out.labels = sceneLabels(scene, frame);
    return out;
}
