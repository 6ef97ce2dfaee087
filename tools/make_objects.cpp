// Builds the six embedded 3D objects: starfish, dolphin, hex ring, twin ring,
// star ring and lettering, as ObjectFiles data/object-0.bin .. object-5.bin.
// Usage: orvane-make-objects OUTDIR
//
// Shapes are designed with y up and written with y down (the engine's model
// frame, which the loader negates). Every closed part is checked to be a
// closed, consistently wound surface with positive volume: faces wind
// counter-clockwise seen from outside, which makes the engine's vertex normals
// point away from the body. The record counts are fixed by the show (its
// working arrays and scratch were sized for them), so each design is laid out
// to hit them exactly; the generator refuses to write anything else.
//
// Deterministic: the only transcendental functions are the series below, so
// the bytes do not depend on the host's maths library.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/little_endian.h"
#include "base/object_header.h"

namespace {

constexpr double pi = 3.14159265358979323846;

double seriesSin(double x) {
  // Reduce to [-pi, pi], then to [-pi/2, pi/2] by symmetry; sign handled so
  // that seriesSin(-x) == -seriesSin(x) exactly.
  const bool negative = x < 0;
  if (negative) x = -x;
  x = std::fmod(x, 2 * pi);
  if (x > pi) {
    x -= 2 * pi;
  }
  bool flip = false;
  if (x < 0) {
    x = -x;
    flip = true;
  }
  if (x > pi / 2) x = pi - x;
  const double x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n < 14; ++n) {
    term *= -x2 / double((2 * n) * (2 * n + 1));
    sum += term;
  }
  if (flip) sum = -sum;
  return negative ? -sum : sum;
}
double seriesCos(double x) { return seriesSin(pi / 2 - x); }
double deg(double d) { return d * pi / 180.0; }

struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec normalised(Vec a) {
  const double l = std::sqrt(dot(a, a));
  return a * (1.0 / l);
}
double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Piecewise-linear profile through (t, value) knots.
double profile(const std::vector<std::pair<double, double>>& knots, double t) {
  if (t <= knots.front().first) return knots.front().second;
  for (size_t i = 1; i < knots.size(); ++i)
    if (t <= knots[i].first) {
      const double u = (t - knots[i - 1].first) / (knots[i].first - knots[i - 1].first);
      return lerp(knots[i - 1].second, knots[i].second, u);
    }
  return knots.back().second;
}

int16_t toUnit(double v) { return static_cast<int16_t>(std::nearbyint(v)); }

struct Mesh {
  std::vector<std::array<int16_t, 3>> vertices;  // design frame, y up
  std::vector<std::array<uint16_t, 3>> faces;
  std::vector<std::pair<size_t, size_t>> closedParts;  // face ranges that must be closed
  std::string name;

  uint16_t add(Vec p) {
    vertices.push_back({toUnit(p.x), toUnit(p.y), toUnit(p.z)});
    return static_cast<uint16_t>(vertices.size() - 1);
  }
  Vec at(uint16_t i) const {
    return {double(vertices[i][0]), double(vertices[i][1]), double(vertices[i][2])};
  }
  Vec faceVector(uint16_t a, uint16_t b, uint16_t c) const { return cross(at(b) - at(a), at(c) - at(a)); }
  // A triangle wound so that its face vector points along `outward`.
  void tri(uint16_t a, uint16_t b, uint16_t c, Vec outward) {
    const Vec n = faceVector(a, b, c);
    if (dot(n, n) == 0) fail("degenerate face");
    if (dot(n, outward) < 0) std::swap(b, c);
    faces.push_back({a, b, c});
  }
  // Wound outward as seen from a point inside the part.
  void triFrom(uint16_t a, uint16_t b, uint16_t c, Vec inside) {
    const Vec centroid = (at(a) + at(b) + at(c)) * (1.0 / 3.0);
    tri(a, b, c, centroid - inside);
  }
  size_t partStart = 0;
  void beginClosed() { partStart = faces.size(); }
  void endClosed() { closedParts.push_back({partStart, faces.size()}); }

  [[noreturn]] void fail(const char* what) const {
    std::fprintf(stderr, "make_objects: %s: %s\n", name.c_str(), what);
    std::exit(1);
  }

  void checkClosedParts() const {
    for (auto [begin, end] : closedParts) {
      std::map<std::pair<uint16_t, uint16_t>, int> edges;
      double volume = 0;
      for (size_t f = begin; f < end; ++f) {
        const auto& t = faces[f];
        for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
        volume += dot(at(t[0]), cross(at(t[1]), at(t[2])));
      }
      for (auto [edge, count] : edges) {
        auto reverse = edges.find({edge.second, edge.first});
        if (count != 1 || reverse == edges.end() || reverse->second != 1) {
          std::fprintf(stderr, "make_objects: %s: edge %d-%d\n", name.c_str(), edge.first, edge.second);
          fail("part not closed or mis-wound");
        }
      }
      if (volume <= 0) fail("part wound inward");
    }
  }
};

// The file bytes: signature, counts minus one, reserved word, vertex records
// with y turned down, face records (winding reversed with the mirror), padding.
std::vector<uint8_t> objectFile(const Mesh& m, bool mirror, std::array<int16_t, 3> lastVertex, size_t expectV,
                                size_t expectF, size_t padding) {
  const size_t v = m.vertices.size() + 1, f = m.faces.size() + 1;
  if (v != expectV || f != expectF) {
    std::fprintf(stderr, "make_objects: %s has V=%zu F=%zu, needs V=%zu F=%zu\n", m.name.c_str(), v, f,
                 expectV, expectF);
    std::exit(1);
  }
  m.checkClosedParts();
  std::vector<uint8_t> out;
  orvane::appendObjectHeader(out, static_cast<uint32_t>(v), static_cast<uint32_t>(f));
  auto word = [&](uint16_t w) { orvane::appendLe16(out, w); };
  for (const auto& p : m.vertices) {
    word(static_cast<uint16_t>(p[0]));
    word(static_cast<uint16_t>(mirror ? -p[1] : p[1]));
    word(static_cast<uint16_t>(p[2]));
  }
  for (int16_t c : lastVertex) word(static_cast<uint16_t>(c));
  for (const auto& t : m.faces) {
    word(t[0]);
    word(mirror ? t[2] : t[1]);
    word(mirror ? t[1] : t[2]);
  }
  word(0), word(0), word(0);
  out.insert(out.end(), padding, 0);
  return out;
}

// --- starfish -------------------------------------------------------------
// One closed body: a pole above and below the centre, five arms lofted from a
// shared root ring (neighbouring arms share the vertex between them) to a
// tip, 8 vertices a cross-section. Each arm carries two small open-based
// spines sunk into its top; a low cap sits on the centre and a mouth below.
Mesh starfish() {
  Mesh m;
  m.name = "starfish";
  constexpr int arms = 5, ring = 8;
  const std::array<double, 7> stations{364, 520, 680, 840, 1000, 1160, 1300};
  const double tipDistance = 1450, rootJunction = 450;
  const double topPole = 380, bottomPole = -190;

  auto width = [&](double d) { return lerp(263, 70, (d - 364) / (1300 - 364)); };
  auto topHeight = [&](double d) { return lerp(250, 60, (d - 364) / (1300 - 364)); };
  auto bottomHeight = [&](double d) { return lerp(170, 45, (d - 364) / (1300 - 364)); };
  // The arm axis rises towards the tip and curls a little sideways.
  auto axis = [&](int a, double d) {
    const double t = (d - 364) / (tipDistance - 364);
    const double phi = deg(72.0 * a);
    const double along = d, side = 140 * t * t * t, lift = 700 * t * t;
    return Vec{along * seriesCos(phi) - side * seriesSin(phi), lift,
               along * seriesSin(phi) + side * seriesCos(phi)};
  };
  auto frame = [&](int a, double d, Vec& sideways) {
    const Vec ahead = axis(a, d + 5) - axis(a, d - 5);
    sideways = normalised(cross(Vec{0, 1, 0}, ahead)) * -1.0;  // towards the next arm
  };
  auto sectionPoint = [&](int a, double d, int k) {
    Vec sideways;
    frame(a, d, sideways);
    const double theta = deg(45.0 * k);
    const double s = seriesSin(theta);
    const double h = s >= 0 ? topHeight(d) : bottomHeight(d);
    return axis(a, d) + sideways * (width(d) * seriesCos(theta)) + Vec{0, h * s, 0};
  };

  const uint16_t top = m.add({0, topPole, 0});
  const uint16_t bottom = m.add({0, bottomPole, 0});
  std::array<uint16_t, arms> junction{};
  for (int a = 0; a < arms; ++a) {
    const double phi = deg(72.0 * a + 36.0);
    junction[a] = m.add({rootJunction * seriesCos(phi), 0, rootJunction * seriesSin(phi)});
  }
  // rings[a][s][k]; k = 0 is the edge towards arm a+1, k = 4 towards arm a-1.
  std::array<std::array<std::array<uint16_t, ring>, 7>, arms> rings{};
  std::array<uint16_t, arms> tips{};
  for (int a = 0; a < arms; ++a) {
    for (int s = 0; s < 7; ++s)
      for (int k = 0; k < ring; ++k) {
        if (s == 0 && k == 0)
          rings[a][s][k] = junction[a];
        else if (s == 0 && k == 4)
          rings[a][s][k] = junction[(a + arms - 1) % arms];
        else
          rings[a][s][k] = m.add(sectionPoint(a, stations[s], k));
      }
    tips[a] = m.add(axis(a, tipDistance) + Vec{0, 20, 0});
  }

  m.beginClosed();
  for (int a = 0; a < arms; ++a)
    for (int k = 0; k < 4; ++k) {
      m.tri(top, rings[a][0][k], rings[a][0][k + 1], {0, 1, 0});
      m.tri(bottom, rings[a][0][(k + 4) % ring], rings[a][0][(k + 5) % ring], {0, -1, 0});
    }
  for (int a = 0; a < arms; ++a) {
    for (int s = 0; s + 1 < 7; ++s) {
      const Vec inside = axis(a, 0.5 * (stations[s] + stations[s + 1]));
      for (int k = 0; k < ring; ++k) {
        const int k1 = (k + 1) % ring;
        m.triFrom(rings[a][s][k], rings[a][s + 1][k], rings[a][s + 1][k1], inside);
        m.triFrom(rings[a][s][k], rings[a][s + 1][k1], rings[a][s][k1], inside);
      }
    }
    const Vec inside = axis(a, stations[6]);
    for (int k = 0; k < ring; ++k) m.triFrom(tips[a], rings[a][6][k], rings[a][6][(k + 1) % ring], inside);
  }
  m.endClosed();

  // Spines: a triangle sunk just under the top of the arm and an apex above.
  for (int a = 0; a < arms; ++a)
    for (double d : {620.0, 960.0}) {
      const Vec centre = axis(a, d) + Vec{0, topHeight(d) - 25, 0};
      const double r = 0.28 * width(d);
      std::array<uint16_t, 3> base{};
      for (int k = 0; k < 3; ++k) {
        const double phi = deg(72.0 * a + 120.0 * k);
        base[k] = m.add(centre + Vec{r * seriesCos(phi), 0, r * seriesSin(phi)});
      }
      const uint16_t apex = m.add(centre + Vec{0, 95, 0});
      for (int k = 0; k < 3; ++k) m.triFrom(apex, base[k], base[(k + 1) % 3], centre);
    }

  // Central cap and mouth: closed double cones of 17 sides.
  auto doubleCone = [&](Vec centre, double radius, double up, double down) {
    m.beginClosed();
    std::array<uint16_t, 17> rim{};
    for (int k = 0; k < 17; ++k) {
      const double phi = deg(360.0 * k / 17 + 18.0);
      rim[k] = m.add(centre + Vec{radius * seriesCos(phi), 0, radius * seriesSin(phi)});
    }
    const uint16_t high = m.add(centre + Vec{0, up, 0});
    const uint16_t low = m.add(centre + Vec{0, -down, 0});
    for (int k = 0; k < 17; ++k) {
      m.triFrom(high, rim[k], rim[(k + 1) % 17], centre);
      m.triFrom(low, rim[k], rim[(k + 1) % 17], centre);
    }
    m.endClosed();
  };
  doubleCone({0, topPole - 40, 0}, 190, 90, 120);
  doubleCone({0, bottomPole + 25, 0}, 140, 110, 60);
  return m;
}

// --- dolphin --------------------------------------------------------------
// A closed body lofted along an arched spine, 16 vertices a ring, 17 rings
// between the beak tip and the tail tip; flat fins (seen from both sides, as
// nothing is culled) attached along body vertices: dorsal fin, two pectoral
// fins and the tail flukes.
Mesh dolphin() {
  Mesh m;
  m.name = "dolphin";
  constexpr int segments = 16, rings = 17;
  const std::array<double, rings> ts{0.03, 0.07, 0.12, 0.17, 0.23, 0.29, 0.35, 0.42, 0.49,
                                     0.56, 0.63, 0.70, 0.76, 0.82, 0.88, 0.93, 0.97};
  const double length = 3440, nose = 1720;
  const std::vector<std::pair<double, double>> upper{{0, 30},     {0.08, 75},  {0.12, 150},
                                                     {0.2, 330},  {0.35, 440}, {0.55, 400},
                                                     {0.75, 240}, {0.9, 120},  {1, 40}};
  const std::vector<std::pair<double, double>> lower{{0, 30},     {0.08, 65},  {0.12, 110},
                                                     {0.2, 250},  {0.35, 380}, {0.55, 330},
                                                     {0.75, 170}, {0.9, 80},   {1, 30}};
  const std::vector<std::pair<double, double>> half{{0, 30},     {0.08, 70},  {0.12, 130},
                                                    {0.2, 270},  {0.35, 370}, {0.55, 300},
                                                    {0.75, 140}, {0.9, 60},   {1, 25}};
  // The beak sits low under the melon; the body arches; the tail dips.
  const std::vector<std::pair<double, double>> spine{{0, -90},  {0.1, -70}, {0.2, -10}, {0.45, 40},
                                                     {0.7, 20}, {0.9, -60}, {1, -110}};
  auto centre = [&](double t) { return Vec{nose - length * t, profile(spine, t), 0}; };
  auto point = [&](double t, int k) {
    const double theta = deg(360.0 * k / segments);
    const double c = seriesCos(theta), s = seriesSin(theta);
    const double h = c >= 0 ? profile(upper, t) : profile(lower, t);
    return centre(t) + Vec{0, h * c, profile(half, t) * s};
  };

  std::array<std::array<uint16_t, segments>, rings> ring{};
  const uint16_t beak = m.add(centre(0));
  for (int i = 0; i < rings; ++i)
    for (int k = 0; k < segments; ++k) ring[i][k] = m.add(point(ts[i], k));
  const uint16_t tail = m.add(centre(1));

  m.beginClosed();
  for (int k = 0; k < segments; ++k) {
    const int k1 = (k + 1) % segments;
    m.triFrom(beak, ring[0][k], ring[0][k1], centre(ts[0]));
    for (int i = 0; i + 1 < rings; ++i) {
      const Vec inside = centre(0.5 * (ts[i] + ts[i + 1]));
      m.triFrom(ring[i][k], ring[i + 1][k], ring[i + 1][k1], inside);
      m.triFrom(ring[i][k], ring[i + 1][k1], ring[i][k1], inside);
    }
    m.triFrom(tail, ring[rings - 1][k], ring[rings - 1][k1], centre(ts[rings - 1]));
  }
  m.endClosed();

  // Dorsal fin on the top line of rings 8..12, swept back.
  {
    std::array<uint16_t, 5> base{};
    for (int i = 0; i < 5; ++i) base[i] = ring[8 + i][0];
    const Vec root = m.at(base[4]);
    const uint16_t trailing = m.add(root + Vec{-60, 140, 0});
    const uint16_t tip = m.add(root + Vec{-200, 430, 0});
    const uint16_t lead2 = m.add(m.at(base[2]) + Vec{-40, 330, 0});
    const uint16_t lead1 = m.add(m.at(base[1]) + Vec{-10, 150, 0});
    const Vec side{0, 0, 1};
    m.tri(base[0], base[1], lead1, side);
    m.tri(base[1], base[2], lead1, side);
    m.tri(lead1, base[2], lead2, side);
    m.tri(base[2], base[3], lead2, side);
    m.tri(lead2, base[3], tip, side);
    m.tri(base[3], base[4], tip, side);
    m.tri(base[4], trailing, tip, side);
  }
  // Pectoral fins on the lower flanks of rings 5..7, reaching back and down.
  for (int side : {1, -1}) {
    const int k = side > 0 ? 6 : 10;
    const uint16_t b5 = ring[5][k], b6 = ring[6][k], b7 = ring[7][k];
    const Vec root = m.at(b6);
    const uint16_t tip = m.add(root + Vec{-420, -260, side * 330.0});
    const uint16_t trailing = m.add(m.at(b7) + Vec{-180, -90, side * 120.0});
    const Vec out{0, -0.6, 0.8 * side};
    m.tri(tip, b5, b6, out);
    m.tri(tip, b6, b7, out);
    m.tri(tip, b7, trailing, out);
  }
  // Flukes: a horizontal sheet across the tail tip with a notch at the back.
  {
    const uint16_t l2 = ring[15][12], l1 = ring[16][12], r1 = ring[16][4], r2 = ring[15][4];
    const Vec t = m.at(tail);
    const uint16_t rightTip = m.add(t + Vec{-260, -10, 560});
    const uint16_t notch = m.add(t + Vec{-110, -10, 0});
    const uint16_t leftTip = m.add(t + Vec{-260, -10, -560});
    const Vec up{0, 1, 0};
    m.tri(l2, l1, leftTip, up);
    m.tri(l1, tail, leftTip, up);
    m.tri(leftTip, tail, notch, up);
    m.tri(tail, rightTip, notch, up);
    m.tri(tail, r1, rightTip, up);
    m.tri(r1, r2, rightTip, up);
  }
  return m;
}

// --- star ring ------------------------------------------------------------
// A flat ring in the xy plane whose outline is an eight-pointed star: 16
// stations (tips and valleys) of an 8-vertex cross-section symmetric about
// z = 0, a closed torus. Quads are split through the corner with even
// (station + section) parity, so the mesh is mirror-symmetric about the tip
// at vertex 0 and that vertex's normal points straight along +x.
Mesh starRing() {
  Mesh m;
  m.name = "star ring";
  constexpr int stations = 16, section = 8;
  const double inner = 1250, innerBevel = 150, bevel = 330, halfThickness = 475;
  auto outer = [](int i) { return i % 2 == 0 ? 3000.0 : 1900.0; };
  auto point = [&](int i, int j) {
    const double ro = outer(i), mid = 0.5 * (ro - bevel + inner + innerBevel);
    const std::array<std::pair<double, double>, section> rz{{{ro, 0},
                                                             {ro - bevel, halfThickness},
                                                             {mid, halfThickness},
                                                             {inner + innerBevel, halfThickness},
                                                             {inner, 0},
                                                             {inner + innerBevel, -halfThickness},
                                                             {mid, -halfThickness},
                                                             {ro - bevel, -halfThickness}}};
    // Signed station index, so that the mirrored halves round identically.
    const int signedIndex = i <= stations / 2 ? i : i - stations;
    const double phi = deg(22.5 * signedIndex);
    return Vec{rz[j].first * seriesCos(phi), rz[j].first * seriesSin(phi), rz[j].second};
  };
  std::array<std::array<uint16_t, section>, stations> v{};
  for (int i = 0; i < stations; ++i)
    for (int j = 0; j < section; ++j) v[i][j] = m.add(point(i, j));

  m.beginClosed();
  for (int i = 0; i < stations; ++i)
    for (int j = 0; j < section; ++j) {
      const int i1 = (i + 1) % stations, j1 = (j + 1) % section;
      const double phi = deg(22.5 * i + 11.25);
      const Vec inside{(inner + 300) * seriesCos(phi), (inner + 300) * seriesSin(phi), 0};
      if ((i + j) % 2 == 0) {
        m.triFrom(v[i][j], v[i1][j], v[i1][j1], inside);
        m.triFrom(v[i][j], v[i1][j1], v[i][j1], inside);
      } else {
        m.triFrom(v[i][j], v[i1][j], v[i][j1], inside);
        m.triFrom(v[i1][j], v[i1][j1], v[i][j1], inside);
      }
    }
  m.endClosed();
  return m;
}

// --- lettering ------------------------------------------------------------
// "ORV" extruded 920 deep, front face towards -z. Letters with a counter are
// cut to it along a bridge, so each letter is one simple outline (the two
// bridge walls meet inside the solid).
using Outline = std::vector<std::array<double, 2>>;

// Ear clipping of a counter-clockwise outline; corners that coincide (the two
// ends of a bridge) never block an ear.
std::vector<std::array<int, 3>> earClip(const Outline& p) {
  std::vector<int> idx(p.size());
  for (size_t k = 0; k < p.size(); ++k) idx[k] = static_cast<int>(k);
  std::vector<std::array<int, 3>> out;
  auto crossAt = [&](const std::array<double, 2>& a, const std::array<double, 2>& b,
                     const std::array<double, 2>& c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  };
  while (idx.size() > 3) {
    bool clipped = false;
    for (size_t k = 0; k < idx.size() && !clipped; ++k) {
      const int ia = idx[(k + idx.size() - 1) % idx.size()], ib = idx[k], ic = idx[(k + 1) % idx.size()];
      const auto &a = p[ia], &b = p[ib], &c = p[ic];
      if (crossAt(a, b, c) <= 0) continue;
      bool blocked = false;
      for (int j : idx) {
        if (j == ia || j == ib || j == ic) continue;
        const auto& q = p[j];
        if (q == a || q == b || q == c) continue;
        if (crossAt(a, b, q) >= 0 && crossAt(b, c, q) >= 0 && crossAt(c, a, q) >= 0) blocked = true;
      }
      if (blocked) continue;
      out.push_back({ia, ib, ic});
      idx.erase(idx.begin() + static_cast<long>(k));
      clipped = true;
    }
    if (!clipped) return {};
  }
  out.push_back({idx[0], idx[1], idx[2]});
  return out;
}

void extrude(Mesh& m, const Outline& outline, const std::vector<std::array<int, 3>>& cap, double dx,
             double depth) {
  m.beginClosed();
  std::vector<uint16_t> front, back;
  for (const auto& q : outline) {
    front.push_back(m.add({q[0] + dx, q[1], -depth}));
    back.push_back(m.add({q[0] + dx, q[1], depth}));
  }
  for (const auto& t : cap) {
    m.tri(front[t[0]], front[t[1]], front[t[2]], {0, 0, -1});
    m.tri(back[t[0]], back[t[1]], back[t[2]], {0, 0, 1});
  }
  for (size_t k = 0; k < outline.size(); ++k) {
    const size_t k1 = (k + 1) % outline.size();
    const Vec out{outline[k1][1] - outline[k][1], outline[k][0] - outline[k1][0], 0};
    m.tri(front[k], front[k1], back[k1], out);
    m.tri(front[k], back[k1], back[k], out);
  }
  m.endClosed();
}

Mesh lettering() {
  Mesh m;
  m.name = "lettering";
  const double depth = 460;

  // O: two ellipses of 18 points, bridged at the bottom.
  {
    constexpr int n = 18;
    Outline o;
    std::array<std::array<double, 2>, n> outer{}, inner{};
    for (int k = 0; k < n; ++k) {
      const double phi = deg(-90.0 + 360.0 * k / n);
      outer[k] = {500 * seriesCos(phi), 700 * seriesSin(phi)};
      inner[k] = {250 * seriesCos(phi), 440 * seriesSin(phi)};
    }
    for (int k = 0; k < n; ++k) o.push_back(outer[k]);
    o.push_back(outer[0]);
    o.push_back(inner[0]);
    for (int k = n - 1; k >= 0; --k) o.push_back(inner[k]);
    // The annulus between the ellipses as a strip; indices into o.
    auto outerAt = [&](int k) { return k == n ? n : k; };
    auto innerAt = [&](int k) { return k == n ? n + 1 : (k == 0 ? 2 * n + 1 : n + 1 + (n - k)); };
    std::vector<std::array<int, 3>> cap;
    for (int k = 0; k < n; ++k) {
      cap.push_back({outerAt(k), outerAt(k + 1), innerAt(k + 1)});
      cap.push_back({outerAt(k), innerAt(k + 1), innerAt(k)});
    }
    extrude(m, o, cap, -1100, depth);
  }
  // R: stem, bowl and leg; the counter is bridged to the top-left corner.
  {
    Outline r{{-475, -700}, {-225, -700}, {-225, -80}, {-20, -80}, {230, -700}, {500, -700}, {230, -50}};
    for (double a : {-50.0, -20.0, 10.0, 40.0, 70.0})
      r.push_back({60 + 390 * seriesCos(deg(a)), 320 + 380 * seriesSin(deg(a))});
    r.push_back({60, 700});
    r.push_back({-475, 700});
    Outline counter{{-225, 510}, {60, 510}};
    for (double a : {45.0, 0.0, -45.0})
      counter.push_back({60 + 180 * seriesCos(deg(a)), 320 + 190 * seriesSin(deg(a))});
    counter.push_back({60, 130});
    counter.push_back({-225, 130});
    // The counter runs clockwise from its top-left corner; the bridge from
    // the outline's top-left corner leads in and the same way back out.
    for (const auto& q : counter) r.push_back(q);
    r.push_back(counter[0]);
    r.push_back({-475, 700});
    extrude(m, r, earClip(r), 0, depth);
  }
  // V: two strokes meeting in a rounded point.
  {
    Outline v{{-500, 700}, {-130, -700}, {0, -730}, {130, -700},
              {500, 700},  {250, 700},   {0, -300}, {-250, 700}};
    extrude(m, v, earClip(v), 1100, depth);
  }
  return m;
}

// --- point rings ----------------------------------------------------------
Mesh hexRing() {
  Mesh m;
  m.name = "hex ring";
  // A circle of radius 2047 in the plane through the x axis and (0, 1743, -1074).
  for (int k = 0; k < 6; ++k) {
    const double phi = deg(90.0 + 60.0 * k);
    m.add({2047 * seriesCos(phi), 1743 * seriesSin(phi), -1074 * seriesSin(phi)});
  }
  return m;
}

Mesh twinRing() {
  Mesh m;
  m.name = "twin ring";
  for (int k = 0; k < 10; ++k) {
    const double phi = deg(36.0 * k);
    m.add({2047 * seriesCos(phi), 2047 * seriesSin(phi), 0});
  }
  for (int k = 0; k < 10; ++k) {
    const double phi = deg(36.0 * k);
    m.add({0, 2047 * seriesSin(phi), 2047 * seriesCos(phi)});
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-make-objects OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::array<std::vector<uint8_t>, 6> files{
      objectFile(starfish(), true, {0, 0, 0}, 361, 659, 0),
      objectFile(dolphin(), true, {0, 0, 0}, 286, 564, 0),
      objectFile(hexRing(), false, {0, 0, 0}, 7, 1, 51),
      objectFile(twinRing(), false, {0, 0, 0}, 21, 1, 135),
      objectFile(starRing(), true, {0, 0, -3837}, 129, 257, 0),
      objectFile(lettering(), true, {0, 0, 0}, 139, 265, 0),
  };
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string path = dir + "/object-" + std::to_string(i) + ".bin";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(files[i].data(), 1, files[i].size(), out) != files[i].size()) {
      std::fprintf(stderr, "make_objects: cannot write %s\n", path.c_str());
      return 1;
    }
    std::fclose(out);
  }
  return 0;
}
