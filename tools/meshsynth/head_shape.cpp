/*
 * Draws random head measurements and builds a closed head surface from them, with ears, hair and
 * cap added as separate pieces. Profiles turns the measurements into outline curves over height,
 * and skinPoint combines these with a dome and facial bumps into a grid of 150 rings by 180
 * columns. buildHeadModel takes the landmarks from that bare skin, lifts the surface along its
 * normals for hair, cap and beard, and appends the other parts. Everything is built around the
 * uncentred profile axis and shifted in z only at the end, so new parts must be appended before
 * that shift.
 */
#include "meshsynth/head_shape.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/seeded_engine.h"

namespace {

using Curve = std::vector<std::pair<double, double>>;  // (y, value), y increasing

// Catmull-Rom through the keys, constant beyond the ends.
double curveAt(const Curve& keys, double y) {
    // Heights at or beyond the end keys return here, so the search below always stops inside the
    // list. The keys must not be empty and their heights must strictly increase, or an interval
    // has zero length.
    if (y <= keys.front().first) return keys.front().second;
    if (y >= keys.back().first) return keys.back().second;
    size_t i = 1;
    while (keys[i].first < y) ++i;
    const auto& p1 = keys[i - 1];
    const auto& p2 = keys[i];
    // The first and last intervals lack an outer neighbour. One is made up at the mirrored height
    // with the end key's own value, which gives the tangent there half the slope of the interval.
    const double y0 = i >= 2 ? keys[i - 2].first : 2 * p1.first - p2.first;
    const double v0 = i >= 2 ? keys[i - 2].second : p1.second;
    const double y3 = i + 1 < keys.size() ? keys[i + 1].first : 2 * p2.first - p1.first;
    const double v3 = i + 1 < keys.size() ? keys[i + 1].second : p2.second;
    const double h = p2.first - p1.first;
    const double t = (y - p1.first) / h;
    // Tangents are slopes between the keys on either side, multiplied by h because the cubic runs
    // over t from 0 to 1. Without that factor, unevenly spaced keys would bend the curve wrongly.
    const double m1 = (p2.second - v0) / (p2.first - y0) * h;
    const double m2 = (v3 - p1.second) / (y3 - p1.first) * h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p1.second + (t3 - 2 * t2 + t) * m1 + (-2 * t3 + 3 * t2) * p2.second +
           (t3 - t2) * m2;
}

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// A Gaussian that falls to 1/e, about 0.37, at a distance of sx or sy. Callers pass 0 and 1 for
// one pair to leave that direction out.
double bump(double dx, double sx, double dy, double sy) { return std::exp(-(dx * dx) / (sx * sx) - (dy * dy) / (sy * sy)); }

// The cross-section outlines and the face, all for one head. y runs from -half (top) to +half
// (chin); k scales a 230 mm head's landmark heights to this one.
struct Profiles {
    double half, k, frontHalf, backHalf, sideHalf;
    Curve front, back, side;
    double yBrow, yEye, yNasion, yTip, ySubnasal;

    explicit Profiles(const HeadShape& s) {
        half = s.height / 2;
        k = s.height / 230.0;
        frontHalf = s.length / 2;
        backHalf = s.length / 2;
        sideHalf = s.breadth / 2;
        yBrow = -14 * k;
        yEye = -2 * k;
        yNasion = -6 * k;
        // The nose length is used without k because drawHeadShape has already scaled it by the
        // head's size.
        yTip = yNasion + s.noseLength;
        ySubnasal = yTip + 11 * k;
        const double F = frontHalf, B = backHalf, W = sideHalf;
        const double slope = s.foreheadSlope * 14;
        // Front of the face plane without nose, lips and chin; the brow bump brings the
        // glabella out to F exactly.
        front = {{-60 * k, F - 14 - slope}, {-36 * k, F - 5 - slope * 0.4}, {yBrow, F - s.browRidge},
                 {yNasion, F - s.browRidge - 3}, {20 * k, F - 9}, {60 * k, F - 11}, {95 * k, F - 17},
                 {108 * k, F - 26}, {half, F - 42}};
        const double back0 = 0.80 + 0.12 * s.backRoundness;
        back = {{-60 * k, B * (0.80 + 0.08 * s.backRoundness)}, {-20 * k, B}, {10 * k, B * back0},
                {35 * k, B * (back0 - 0.17)}, {55 * k, B * 0.56}, {80 * k, B * 0.40}, {half, B * 0.25}};
        const double jaw = W * s.jawWidth;
        side = {{-60 * k, W * 0.95}, {-22 * k, W}, {10 * k, W * 0.97}, {35 * k, W * 0.91}, {75 * k, jaw},
                {96 * k, jaw * 0.72}, {108 * k, 26 * k}, {half, 15 * k}};
    }

    // Rounds the skull above the forehead to a dome.
    double dome(double y) const {
        const double top = -60 * k;
        if (y >= top) return 1.0;
        // t runs from 0 at the forehead line to 1 at the crown, giving a quarter ellipse: halfway
        // up the factor is 0.87, and at the crown it is 0, which draws the whole top ring together
        // into one point.
        const double t = (y - top) / (-half - top);
        return std::sqrt(std::max(0.0, 1 - t * t));
    }
};

// The skin point of the cross-section at y, angle u (0 = face, pi/2 = right side).
cv::Vec3d skinPoint(const HeadShape& s, const Profiles& p, double y, double u) {
    const double d = p.dome(y);
    const double cu = std::cos(u), su = std::sin(u);
    const double side = curveAt(p.side, y) * d;
    const double n = cu > 0 ? 2.7 : 2.2;  // flatter face than back of the head
    const double x = side * (su < 0 ? -1 : 1) * std::pow(std::abs(su), 2 / n);
    // Front and back use different curves and exponents but meet without a step: at cu = 0 both
    // give z = 0 and x at the full side width.
    double z = cu > 0 ? -curveAt(p.front, y) * d * std::pow(cu, 2 / n) : curveAt(p.back, y) * d * std::pow(-cu, 2 / n);
    if (cu > 0) {
        // Facial features are at full strength within about 41 degrees of straight ahead and gone
        // by about 81. They have to vanish before cu reaches 0, where this branch ends, or the
        // surface would break at the side of the head.
        const double w = smoothstep(0.15, 0.75, cu);
        const double k = p.k;
        double out = 0;
        out += s.browRidge * bump(0, 1, y - p.yBrow, 8 * k) * std::exp(-std::pow(x / (48 * k), 4));
        for (double eye : {-32 * k, 32 * k}) out -= s.eyeDepth * bump(x - eye, 14 * k, y - p.yEye, 9 * k);
        // Taking |x| places the same bump on both cheeks.
        out += s.cheekbones * bump(std::abs(x) - 46 * k, 14 * k, y - 24 * k, 13 * k);
        // Nose: the ridge from the eyes to the tip, then the nostrils.
        const Curve ridge = {{p.yNasion - 12 * k, 0},
                             {p.yNasion, s.noseBridge},
                             {p.yNasion + 0.5 * s.noseLength, s.noseBridge + 0.45 * (s.noseProjection - s.noseBridge)},
                             {p.yTip - 6 * k, s.noseProjection * 0.94},
                             {p.yTip, s.noseProjection},
                             {p.yTip + 6 * k, s.noseProjection * 0.62},
                             {p.ySubnasal, 0}};
        const double ridgeWidth = 6 * k + (s.noseWidth * 0.55 - 6 * k) * smoothstep(p.yNasion, p.yTip, y);
        // The ridge is zero at both of its end heights, so limiting it to that range leaves no
        // step. The maximum removes any dip below zero where the spline undershoots.
        if (y > p.yNasion - 12 * k && y < p.ySubnasal) out += std::max(0.0, curveAt(ridge, y)) * bump(x, ridgeWidth, 0, 1);
        out += 0.3 * s.noseProjection * bump(std::abs(x), s.noseWidth * 0.8, y - (p.yTip + 3 * k), 7 * k);
        out += (s.upperLip + 4) * bump(x, 22 * k, y - 62 * k, 6 * k);
        out -= 2.5 * bump(x, 24 * k, y - 72 * k, 2.5 * k);
        out += (s.lowerLip + 3) * bump(x, 21 * k, y - 81 * k, 5 * k);
        out += (8 + s.chinProjection) * bump(x, 22 * k, y - 101 * k, 9 * k);
        // The face looks towards -z, so features that stand out are subtracted.
        z -= w * out;
    }
    return {x, y, z};
}

// Outward normals of a ring grid from its neighbours.
std::vector<cv::Vec3d> gridNormals(const std::vector<cv::Vec3d>& points, int rows, int columns) {
    std::vector<cv::Vec3d> normals(points.size());
    // Columns wrap around the ring, so column -1 is the last one; rows do not, and the first and
    // last use a one-sided difference.
    auto at = [&](int r, int c) { return points[static_cast<size_t>(r * columns + ((c + columns) % columns))]; };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const cv::Vec3d down = at(std::min(r + 1, rows - 1), c) - at(std::max(r - 1, 0), c);
            const cv::Vec3d around = at(r, c + 1) - at(r, c - 1);
            cv::Vec3d n = down.cross(around);
            const double length = cv::norm(n);
            // On the crown ring the points coincide and the cross product vanishes, so the normal
            // is set straight up there (y points down), and straight down for such a point in any
            // other row.
            normals[static_cast<size_t>(r * columns + c)] = length > 1e-9 ? n / length : cv::Vec3d(0, r == 0 ? -1 : 1, 0);
        }
    }
    return normals;
}

// The y above which hair grows at angle u (u in -pi..pi).
double hairline(const HeadShape& s, const Profiles& p, double u) {
    const double a = std::abs(u) / CV_PI;  // 0 face .. 1 back
    const double front = s.hairlineFront * p.k, side = -22 * p.k, back = 48 * p.k;
    if (s.hair == HairStyle::long_) {
        // A line just below the chin puts hair on the whole height of the head beyond 63 degrees
        // from the face. Between 36 and 63 degrees the line drops smoothly from the forehead to
        // there.
        if (a > 0.35) return p.half + 1;
        return front + (p.half + 1 - front) * smoothstep(0.2, 0.35, a);
    }
    // Both halves give -22 k at a = 0.5, above the ears, so the line is continuous; from there it
    // falls to 48 k at the nape.
    return a < 0.5 ? front + (side - front) * std::pow(a / 0.5, 1.5) : side + (back - side) * (a - 0.5) / 0.5;
}

}  // namespace

HeadShape drawHeadShape(std::mt19937_64& engine) {
    HeadShape s;
    // One size factor links the main lengths, and each then varies a little on its own: the height
    // lies between about 188 and 261 mm. The draws share one engine, so inserting or reordering
    // one changes the later fields for the same seed.
    const double size = uniform(engine, 0.86, 1.08);  // children to large adults
    s.height = 230 * size * uniform(engine, 0.95, 1.05);
    s.breadth = 150 * size * uniform(engine, 0.92, 1.08);
    s.length = 192 * size * uniform(engine, 0.92, 1.08);
    s.foreheadSlope = uniform(engine, 0, 1);
    s.browRidge = uniform(engine, 1, 7);
    s.eyeDepth = uniform(engine, 4, 12);
    s.cheekbones = uniform(engine, 0, 6);
    s.noseBridge = uniform(engine, 2, 9);
    s.noseLength = uniform(engine, 40, 58) * size;
    s.noseProjection = uniform(engine, 14, 30) * size;
    s.noseWidth = uniform(engine, 13, 21) * size;
    s.upperLip = uniform(engine, 0, 6);
    s.lowerLip = uniform(engine, 0, 6);
    s.chinProjection = uniform(engine, -8, 8);
    s.jawWidth = uniform(engine, 0.62, 0.82);
    s.backRoundness = uniform(engine, 0, 1);
    s.earSize = uniform(engine, 0.85, 1.15);
    s.earLift = uniform(engine, -8, 8);
    s.earFlare = uniform(engine, 8, 35);
    s.earBack = uniform(engine, 0, 14);
    // The drawn index is cast straight to HairStyle, so the weights must stay in the order of its
    // enumerators.
    const double styles[] = {0.08, 0.32, 0.25, 0.17, 0.09, 0.09};  // bald .. ponytail
    s.hair = static_cast<HairStyle>(std::discrete_distribution<int>(std::begin(styles), std::end(styles))(engine));
    // Zero thickness is what switches hair off in buildHeadModel.
    s.hairThickness = s.hair == HairStyle::bald ? 0 : s.hair == HairStyle::cropped ? uniform(engine, 3, 10)
                                                                                    : uniform(engine, 8, 28);
    s.hairlineFront = uniform(engine, -72, -50);
    s.hairDrop = uniform(engine, 60, 220);
    s.beard = uniform(engine, 0, 1) < 0.2 ? uniform(engine, 4, 18) : 0;
    s.cap = uniform(engine, 0, 1) < 0.12;
    return s;
}

HeadModel buildHeadModel(const HeadShape& s) {
    const Profiles p(s);
    const int rows = 150, columns = 180;
    std::vector<cv::Vec3d> skin(static_cast<size_t>(rows * columns));
    std::vector<double> angle(columns);
    for (int c = 0; c < columns; ++c) angle[static_cast<size_t>(c)] = 2 * CV_PI * c / columns;
    for (int r = 0; r < rows; ++r) {
        const double y = -p.half + s.height * r / (rows - 1);
        for (int c = 0; c < columns; ++c) skin[static_cast<size_t>(r * columns + c)] = skinPoint(s, p, y, angle[static_cast<size_t>(c)]);
    }
    // Centre in z: halfway between the glabella and the back of the skull.
    const int browRow = static_cast<int>(std::lround((p.yBrow + p.half) / s.height * (rows - 1)));
    const cv::Vec3d glabella = skin[static_cast<size_t>(browRow * columns)];
    cv::Vec3d backMost = skin.front();
    for (const cv::Vec3d& v : skin)
        if (v[2] > backMost[2]) backMost = v;
    const double centreZ = (glabella[2] + backMost[2]) / 2;

    // Hair, cap and beard stand off the skin along its normal.
    const std::vector<cv::Vec3d> normals = gridNormals(skin, rows, columns);
    std::vector<cv::Vec3d> surface = skin;
    std::vector<Surface> material(static_cast<size_t>(rows * columns), Surface::skin);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const size_t i = static_cast<size_t>(r * columns + c);
            const double y = skin[i][1], x = skin[i][0];
            double u = angle[static_cast<size_t>(c)];
            if (u > CV_PI) u -= 2 * CV_PI;
            double lift = 0;
            if (s.hairThickness > 0) {
                const double line = hairline(s, p, u);
                // Hair has its full thickness from 12 k above the line upwards and thins to
                // nothing at the line, so its edge forms no step. The material changes later than
                // the lift, once 30 % has grown.
                const double grow = 1 - smoothstep(line - 12 * p.k, line, y);
                lift = s.hairThickness * grow;
                if (grow > 0.3) material[i] = Surface::hair;
            }
            if (s.cap) {
                // The cap's edge runs from -52 k at the front down to -22 k at the back.
                const double capLine = (-52 + 30 * std::abs(u) / CV_PI) * p.k;
                if (y < capLine) {
                    // The cap lies 4 mm over whatever hair is there and replaces its material.
                    lift = std::max(lift, 0.0) + 4;
                    material[i] = Surface::cloth;
                }
            }
            if (s.beard > 0 && std::abs(u) < 0.62 * CV_PI) {
                // The mouth is kept free: the factor 1.6 with the cap at 1 makes a flat patch
                // around the lips where the beard is zero, fading out at its rim.
                const double lips = std::min(1.0, 1.6 * bump(x, 26 * p.k, y - 71 * p.k, 14 * p.k));
                const double grow = smoothstep(35 * p.k, 52 * p.k, y) * (1 - lips);
                if (grow > 0) {
                    // The larger of the two lifts is used, so that a beard meeting the hair does
                    // not add to it.
                    lift = std::max(lift, s.beard * grow);
                    if (grow > 0.3) material[i] = Surface::hair;
                }
            }
            surface[i] = skin[i] + normals[i] * lift;
        }
    }
    HeadModel model;
    appendRingGrid(model.mesh, surface, rows, columns, [](int) { return Surface::skin; });
    // Materials per triangle: the grid's two triangles per quad take the quad's upper-left point.
    {
        // Counts through the triangles in the order appendRingGrid must have added them to the
        // empty mesh: 149 bands of 360, then 180 that take the first ring's materials. A change of
        // that order would put materials on the wrong triangles.
        size_t t = 0;
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c < columns; ++c, t += 2)
                model.mesh.surfaces[t] = model.mesh.surfaces[t + 1] = material[static_cast<size_t>(r * columns + c)];
        for (int c = 0; c < columns; ++c, ++t) model.mesh.surfaces[t] = material[static_cast<size_t>(c)];
    }
    const cv::Matx33d identity = cv::Matx33d::eye();
    const double k = p.k;
    const double yCanal = 8 * k;
    const double canalX = curveAt(p.side, yCanal);
    const double canalZ = s.earBack;
    model.earCanals[0] = {-canalX, yCanal, canalZ};
    model.earCanals[1] = {canalX, yCanal, canalZ};
    // Long hair gets no ear shapes, but the ear canals above are set for every style.
    if (s.hair != HairStyle::long_) {
        const TriangleMesh ear = ellipsoidMesh({4.5 * k, 31 * k * s.earSize, 17 * k * s.earSize}, 16, Surface::skin);
        for (int sideSign : {-1, 1}) {
            // Side and flare angle change sign together, so the two ears mirror each other.
            const cv::Vec3d at(sideSign * (canalX + 4), yCanal - 6 * k + s.earLift, canalZ + 8 * k);
            appendMesh(model.mesh, ear, rotationFromAngles(0, sideSign * s.earFlare, 0), at);
        }
    } else {
        // Hair falling behind and beside the neck, open below.
        std::vector<cv::Vec3d> drape;
        const int dropRows = 24, dropColumns = 60;
        for (int r = 0; r < dropRows; ++r) {
            // The sheet starts 40 k above the chin's height, overlapping the head, and ends
            // hairDrop below it.
            const double y = p.half - 40 * k + (s.hairDrop + 40 * k) * r / (dropRows - 1);
            const double spread = 1 + 0.15 * r / (dropRows - 1);
            for (int c = 0; c < dropColumns; ++c) {
                // Angles from 81 to 279 degrees go round the back and leave the face open. The
                // sheet therefore has two free edges, and the triangle loop below does not wrap
                // its columns.
                const double u = CV_PI * (0.45 + 1.1 * c / (dropColumns - 1));
                const double radiusX = (curveAt(p.side, 75 * k) + s.hairThickness) * spread;
                const double radiusZ = (curveAt(p.back, 55 * k) + s.hairThickness) * spread;
                drape.emplace_back(radiusX * std::sin(u), y, -radiusZ * std::cos(u));
            }
        }
        const int base = static_cast<int>(model.mesh.vertices.size());
        model.mesh.vertices.insert(model.mesh.vertices.end(), drape.begin(), drape.end());
        for (int r = 0; r + 1 < dropRows; ++r)
            for (int c = 0; c + 1 < dropColumns; ++c) {
                // Indices count from `base` because the head's vertices come first in the shared
                // list.
                const int a = base + r * dropColumns + c;
                model.mesh.triangles.emplace_back(a, a + dropColumns, a + dropColumns + 1);
                model.mesh.triangles.emplace_back(a, a + dropColumns + 1, a + 1);
                // One entry per triangle keeps `surfaces` parallel to `triangles`, as the
                // rasteriser reads both with the same index.
                model.mesh.surfaces.push_back(Surface::hair);
                model.mesh.surfaces.push_back(Surface::hair);
            }
    }
    if (s.hair == HairStyle::bun)
        appendMesh(model.mesh, ellipsoidMesh({36 * k, 30 * k, 30 * k}, 16, Surface::hair), identity,
                   {0, -78 * k, p.backHalf * 0.8 + s.hairThickness});
    if (s.hair == HairStyle::ponytail)
        appendMesh(model.mesh, ellipsoidMesh({22 * k, 70 * k, 24 * k}, 16, Surface::hair),
                   rotationFromAngles(15, 0, 0), {0, 25 * k, p.backHalf + s.hairThickness + 10 * k});
    if (s.cap) {
        const double capY = -52 * k;
        const double ahead = curveAt(p.front, capY) + 30 * k;
        appendMesh(model.mesh, boxMesh({70 * k, 3, 34 * k}, Surface::cloth), rotationFromAngles(12, 0, 0),
                   {0, capY + 4, -ahead});
    }
    // Landmarks come from the bare skin, so hair, beard and cap do not move them.
    model.top = skin.front();
    model.chin = skin[static_cast<size_t>((rows - 1) * columns)];
    model.glabella = glabella;
    model.back = backMost;
    // Mesh, ear canals and landmarks must shift together. Afterwards the glabella and the rearmost
    // point lie equally far from z = 0: -100 and 90 become -95 and 95.
    for (cv::Vec3d& v : model.mesh.vertices) v[2] -= centreZ;
    for (cv::Vec3d* c : {&model.earCanals[0], &model.earCanals[1], &model.top, &model.chin, &model.glabella, &model.back})
        (*c)[2] -= centreZ;
    // Set after the shift because it is already given in the centred frame.
    model.pivot = {0, 48 * k, 14 * k};
    return model;
}
