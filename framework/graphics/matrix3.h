// matrix3: a 3 x 3 matrix of doubles, row-major, for points as row vectors:
// (x, y, 1) . M, so x' = m[0] x + m[3] y + m[6] and y' = m[1] x + m[4] y + m[7]. The
// translation is in the third row; the third column is carried along but plays no
// part in mapping points.
#pragma once

#include "framework/core/base.h"

namespace tessel {

struct point2 {
    double x;
    double y;
};

struct matrix3 {
    double m[9];

    static matrix3 identity() { return {{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }
    static matrix3 translation(double x, double y) { return {{1, 0, 0, 0, 1, 0, x, y, 1}}; }
    static matrix3 scaling(double x, double y) { return {{x, 0, 0, 0, y, 0, 0, 0, 1}}; }

    point2 map(point2 p) const { return {m[0] * p.x + m[3] * p.y + m[6], m[1] * p.x + m[4] * p.y + m[7]}; }
    matrix3 transposed() const { return {{m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}}; }

    // result = left . right (left applies first to a row vector). `right` is used as
    // scratch and holds its own transpose afterwards: pass a copy.
    static matrix3& multiply(matrix3& result, const matrix3& left, matrix3& right);
    // The adjugate over the determinant; a singular matrix gives non-finite values.
    static matrix3& inverse(matrix3& out, const matrix3& m);
};

// left . right without touching either operand.
matrix3 operator*(const matrix3& left, const matrix3& right);

}  // namespace tessel
