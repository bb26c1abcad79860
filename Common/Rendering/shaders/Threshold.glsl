#version 120
// Threshold_Main_Proc: clears the alpha of screen-coloured pixels (and, with shrinking, of their
// neighbours) and removes colour spill.
uniform sampler2D Picture;  // unit 0
uniform float fColorCurve;
uniform float fSoftness;
uniform float _threshold;
uniform float _shrink;
uniform float bBlue;

#ifdef SWAP_RB
// The picture's bytes were uploaded in blue-green-red order: red and blue come back here.
vec4 Read(vec2 uv) { return texture2D(Picture, uv).bgra; }
#else
vec4 Read(vec2 uv) { return texture2D(Picture, uv); }
#endif

float KeyStrength(vec4 c) {
  return bBlue == 1.0 ? c.b - max(c.r, c.g) : c.g - max(c.r, c.b);
}

void main() {
  vec2 uv = gl_TexCoord[0].xy;
  vec4 c = Read(uv);
  if (KeyStrength(c) > _threshold) {
    c.a = 0.0;
  } else {
    c.a = 1.0;
    float d = 0.005 * _shrink;
    if (d > 0.0) {
      if (KeyStrength(Read(uv + d * vec2(0.0, -1.0))) > _threshold ||
          KeyStrength(Read(uv + d * vec2(0.0, 1.0))) > _threshold ||
          KeyStrength(Read(uv + d * vec2(-1.0, 0.0))) > _threshold ||
          KeyStrength(Read(uv + d * vec2(1.0, 0.0))) > _threshold)
        c.a = 0.0;
    }
  }
  c.g = c.g < fColorCurve ? 0.0 : c.g - fSoftness;
  c.b = c.b < fColorCurve ? 0.0 : c.b - fSoftness;
  gl_FragColor = c;
}
