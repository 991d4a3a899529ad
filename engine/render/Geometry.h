#pragma once
// Triangles for the vector sprites: polygons, circles and outlines.

#include <glm/vec2.hpp>
#include <vector>

namespace engine::geometry {

// Index triples of a simple polygon (either winding, concave allowed) by ear
// clipping; empty for fewer than three points or a degenerate outline.
std::vector<int> Triangulate(const std::vector<glm::vec2>& points);

// Points of a circle around the origin.
std::vector<glm::vec2> CirclePoints(float radius, int segments);

// A closed band of the given width centred on the outline, as a triangle
// list of points (three per triangle).
std::vector<glm::vec2> OutlineTriangles(const std::vector<glm::vec2>& points, float width,
                                        bool closed = true);

}  // namespace engine::geometry
