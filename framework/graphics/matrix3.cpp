/*
 * Composes and inverts 3 x 3 matrices of doubles; both routines build their answer in a local
 * matrix and copy it out last, so the output may be the same object as an input.
 */
#include "framework/graphics/matrix3.h"

#include <utility>

namespace tessel {

matrix3& matrix3::multiply(matrix3& result, const matrix3& left, matrix3& right)
{
    // Transposing the right operand in place makes both inner products run along rows;
    // callers pass a temporary copy, so the change is never seen.
    std::swap(right.m[1], right.m[3]);
    // After these three swaps right.m[j * 3 + k] holds the original entry at row k, column j, so
    // the sum below is left row i times right column j.
    std::swap(right.m[2], right.m[6]);
    std::swap(right.m[5], right.m[7]);
    matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i * 3 + j] = left.m[i * 3] * right.m[j * 3] + left.m[i * 3 + 1] * right.m[j * 3 + 1] +
                             left.m[i * 3 + 2] * right.m[j * 3 + 2];
    // Copied only after every entry is computed, so result may be left itself.
    result = r;
    return result;
}

matrix3 operator*(const matrix3& left, const matrix3& right)
{
    matrix3 result;
    // The copy absorbs multiply's in-place transpose, leaving the caller's right untouched.
    matrix3 scratch = right;
    return matrix3::multiply(result, left, scratch);
}

matrix3& matrix3::inverse(matrix3& out, const matrix3& a)
{
    const double* m = a.m;
    // c00, c01 and c02 are the cofactors of the first row, giving the determinant by expansion
    // along that row and, as the first column of the adjugate, r.m[0], r.m[3] and r.m[6].
    double c00 = m[4] * m[8] - m[5] * m[7];
    double c01 = m[5] * m[6] - m[3] * m[8];
    double c02 = m[3] * m[7] - m[4] * m[6];
    double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    double inv = 1.0 / det;
    matrix3 r;
    r.m[0] = c00 * inv;
    r.m[1] = (m[2] * m[7] - m[1] * m[8]) * inv;
    r.m[2] = (m[1] * m[5] - m[2] * m[4]) * inv;
    r.m[3] = c01 * inv;
    r.m[4] = (m[0] * m[8] - m[2] * m[6]) * inv;
    r.m[5] = (m[2] * m[3] - m[0] * m[5]) * inv;
    r.m[6] = c02 * inv;
    r.m[7] = (m[1] * m[6] - m[0] * m[7]) * inv;
    r.m[8] = (m[0] * m[4] - m[1] * m[3]) * inv;
    out = r;
    return out;
}

}  // namespace tessel
