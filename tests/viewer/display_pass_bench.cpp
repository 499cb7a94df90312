// kestrune-viewer-bench: the cloud part of the display pass in a shown 800 x 800 window
// (run it under Xvfb), drawn from the viewer's vertex arrays and, for comparison, vertex by
// vertex in immediate mode as before. One pass: clear, draw the lit cloud, swap, finish.

#include <cmath>
#include <cstdlib>
#include <iostream>

#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include "acquisition/point_cloud.h"
#include "immediate_cloud_drawing.h"
#include "viewer/camera_view.h"
#include "viewer/cloud_drawing.h"
#include "viewer/initial_framing.h"
#include "viewer/lighting.h"
#include "viewer/scene_colours.h"
#include "viewer/trackball_camera.h"

namespace {

constexpr int windowSize = 800;  // the viewer's own
constexpr float focal = 575.0f;

// A full frame of a person-sized bump in front of a wall: every point valid.
cv::Mat sceneCloud() {
    cv::Mat cloud;
    shapePointCloud(cloud);
    for (int r = 0; r < cloudRows; ++r)
        for (int c = 0; c < cloudCols; ++c) {
            const float dx = (c - 320) / 90.0f, dy = (r - 200) / 110.0f;
            const float z = 1800.0f - 700.0f * std::exp(-(dx * dx + dy * dy));
            cloud.at<cv::Vec3f>(r, c) = cv::Vec3f((c - principalColumn) * z / focal, (r - principalRow) * z / focal, z);
        }
    return cloud;
}

const cv::Mat& cloud() {
    static const cv::Mat c = sceneCloud();
    return c;
}

void pass(void (*draw)(const cv::Mat&)) {
    static TrackballCamera camera = [] {
        TrackballCamera t;
        const Vector3f centre = cloudCentroid(cloud());
        frameSphere(t, centre, cloudRadius(cloud(), centre));
        flipView(t);
        t.viewport = {0, 0, windowSize, windowSize};
        return t;
    }();
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    glViewport(0, 0, windowSize, windowSize);
    applyView(camera, camera.centre, camera.radius);
    setupLighting();
    glClearColor(backgroundColour[0], backgroundColour[1], backgroundColour[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(cloudColour[0], cloudColour[1], cloudColour[2]);
    draw(cloud());
    glutSwapBuffers();
    glFinish();
    glutMainLoopEvent();
}

template <void (*Draw)(const cv::Mat&)>
void displayPass(benchmark::State& state) {
    for (auto _ : state) pass(Draw);
}

BENCHMARK(displayPass<drawCloudAsPoints>)->Name("points/arrays")->Unit(benchmark::kMillisecond);
BENCHMARK(displayPass<drawCloudAsPointsImmediately>)->Name("points/immediate")->Unit(benchmark::kMillisecond);
BENCHMARK(displayPass<drawCloudAsMesh>)->Name("mesh/arrays")->Unit(benchmark::kMillisecond);
BENCHMARK(displayPass<drawCloudAsMeshImmediately>)->Name("mesh/immediate")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::cerr << "kestrune-viewer-bench: no X display (run it under xvfb-run)" << std::endl;
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    glutInitWindowSize(windowSize, windowSize);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInit(&argc, argv);
    glutCreateWindow("kestrune-viewer-bench");
    glutDisplayFunc([] {});
    for (int i = 0; i < 10; ++i) glutMainLoopEvent();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
