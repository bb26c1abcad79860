/*
 * Builds left-handed view and projection matrices for row vectors, with translation in the last
 * row. The view matrix is assembled from an orthonormal basis made by the small vector helpers.
 */
#include <Direct3D9/d3dx9.h>

#include <cmath>

namespace {

D3DXVECTOR3 Normalize(D3DXVECTOR3 v) {
  const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero vector is returned unchanged, which avoids a division by zero.
  if (n > 0) v = {v.x / n, v.y / n, v.z / n};
  return v;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

extern "C" D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                                                 const D3DXVECTOR3* pUp) {
  if (!pOut || !pEye || !pAt || !pUp) return pOut;
  const D3DXVECTOR3 z = Normalize({pAt->x - pEye->x, pAt->y - pEye->y, pAt->z - pEye->z});
  const D3DXVECTOR3 x = Normalize(Cross(*pUp, z));
  // z and x are perpendicular unit vectors, so their cross product needs no normalizing.
  const D3DXVECTOR3 y = Cross(z, x);
  *pOut = D3DXMATRIX{{{x.x, y.x, z.x, 0}, {x.y, y.y, z.y, 0}, {x.z, y.z, z.z, 0},
                      {-Dot(x, *pEye), -Dot(y, *pEye), -Dot(z, *pEye), 1}}};
  return pOut;
}

extern "C" D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovy, float Aspect, float zn,
                                                         float zf) {
  if (!pOut) return pOut;
  const float yScale = 1.0f / std::tan(fovy / 2);
  const float xScale = yScale / Aspect;
  // Maps depth zn to 0 and zf to 1 after the divide by w. With zn 1 and zf 5, q is 1.25, and depth
  // 5 gives (5 * 1.25 - 1.25) / 5 = 1.
  const float q = zf / (zf - zn);
  *pOut = D3DXMATRIX{{{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, q, 1}, {0, 0, -zn * q, 0}}};
  return pOut;
}
