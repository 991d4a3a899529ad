/*
 * Builds 2D point and triangle lists for filled and outlined shapes. Triangulate cuts a polygon
 * into index triples by ear clipping, using Cross for turn direction and InTriangle to reject ears
 * that contain other vertices. CirclePoints and OutlineTriangles work alone and return positions
 * instead of indices.
 */
#include "engine/render/Geometry.h"

#include <cmath>
#include <glm/geometric.hpp>

namespace engine::geometry {

namespace {

// Positive when a, b, c turn left, negative when they turn right, zero when they lie on one line.
float Cross(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool InTriangle(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    float d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
    bool neg = d1 < 0 || d2 < 0 || d3 < 0;
    bool pos = d1 > 0 || d2 > 0 || d3 > 0;
    // Mixed signs mean outside. Points on an edge count as inside, and either winding of the
    // triangle works.
    return !(neg && pos);
}

}  // namespace

std::vector<int> Triangulate(const std::vector<glm::vec2>& pts) {
    std::vector<int> out;
    int n = int(pts.size());
    if (n < 3) return out;
    float area = 0;
    for (int i = 0; i < n; ++i) {
        auto a = pts[i], b = pts[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    // This sum is twice the signed area, 2 for a counter-clockwise unit square. Near zero there is
    // nothing to fill and no reliable winding.
    if (std::abs(area) < 1e-12f) return out;
    std::vector<int> idx(n);
    // Work counter-clockwise so an ear is a left turn.
    for (int i = 0; i < n; ++i) idx[i] = area > 0 ? i : n - 1 - i;

    int guard = 0;
    while (idx.size() > 3 && guard < n * n) {
        ++guard;
        bool clipped = false;
        int m = int(idx.size());
        for (int i = 0; i < m; ++i) {
            int ia = idx[(i + m - 1) % m], ib = idx[i], ic = idx[(i + 1) % m];
            glm::vec2 a = pts[ia], b = pts[ib], c = pts[ic];
            if (Cross(a, b, c) <= 0) continue;  // reflex or flat
            bool inside = false;
            for (int j = 0; j < m && !inside; ++j) {
                int k = idx[j];
                if (k == ia || k == ib || k == ic) continue;
                inside = InTriangle(pts[k], a, b, c);
            }
            if (inside) continue;
            out.insert(out.end(), {ia, ib, ic});
            idx.erase(idx.begin() + i);
            clipped = true;
            break;
        }
        // A self-touching outline has no ear left: drop a vertex and go on.
        if (!clipped) idx.erase(idx.begin());
    }
    if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
    return out;
}

std::vector<glm::vec2> CirclePoints(float radius, int segments) {
    if (segments < 3) segments = 3;
    std::vector<glm::vec2> pts;
    pts.reserve(segments);
    for (int i = 0; i < segments; ++i) {
        float t = 2.f * 3.14159265f * float(i) / float(segments);
        pts.emplace_back(std::cos(t) * radius, std::sin(t) * radius);
    }
    return pts;
}

std::vector<glm::vec2> OutlineTriangles(const std::vector<glm::vec2>& pts, float width,
                                        bool closed) {
    std::vector<glm::vec2> out;
    int n = int(pts.size());
    if (n < 2 || width <= 0) return out;
    float h = width * 0.5f;
    int edges = closed ? n : n - 1;
    for (int i = 0; i < edges; ++i) {
        glm::vec2 a = pts[i], b = pts[(i + 1) % n];
        glm::vec2 d = b - a;
        float len = glm::length(d);
        // Repeated points have no direction, and dividing by their zero length would spread NaN
        // into the output.
        if (len <= 0) continue;
        d /= len;
        glm::vec2 nrm(-d.y * h, d.x * h);
        // Extend each segment by half the width so corners close.
        glm::vec2 a0 = a - d * h, b0 = b + d * h;
        // From (0,0) to (10,0) at width 2 the corners are (-1,1), (-1,-1), (11,-1) and (11,1).
        // Open lines are lengthened at their free ends too.
        glm::vec2 q[4] = {a0 + nrm, a0 - nrm, b0 - nrm, b0 + nrm};
        out.insert(out.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    return out;
}

}  // namespace engine::geometry
