#version 120
// ChromaKey_Main_Proc: softens the matte edge and takes the key channel from the threshold pass.
uniform sampler2D Picture;    // unit 0: the picture
uniform sampler2D Threshold;  // unit 1: the threshold pass
uniform float _soften;
uniform float bBlue;

void main() {
  vec2 uv = gl_TexCoord[0].xy;
  vec4 t = texture2D(Threshold, uv);
  #ifdef SWAP_RB
  vec4 c = vec4(texture2D(Picture, uv).bgr, t.a);
#else
  vec4 c = vec4(texture2D(Picture, uv).rgb, t.a);
#endif
  float g = t.g;
  float b = t.b;
  vec4 sum = c;
  vec2 offsets[4];
  offsets[0] = vec2(0.0, -0.005);
  offsets[1] = vec2(0.0, 0.005);
  offsets[2] = vec2(-0.005, 0.0);
  offsets[3] = vec2(0.005, 0.0);
  for (int i = 0; i < 4; ++i) {
    vec4 s = texture2D(Threshold, uv + _soften * offsets[i]);
    g = min(g, s.g);
    b = min(b, s.b);
    sum += s;
  }
  bool border = t.a > 0.0 ? sum.a < 5.0 : sum.a > 0.0;
  if (border && _soften > 0.0) {
    c = sum * 0.2;
  } else {
    g = t.g;
    b = t.b;
  }
  if (bBlue == 1.0)
    c.b = b;
  else
    c.g = g;
  gl_FragColor = c;
}
