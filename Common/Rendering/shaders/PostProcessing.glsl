#version 120
// PostProcessing_Main_Proc: lays the blurred shadow under the keyed picture and rejects weak alpha.
uniform sampler2D Picture;  // unit 0: the coloured picture
uniform sampler2D Shadow;   // unit 1: the blurred shadow
uniform float _enabled;
uniform float _opacity;
uniform float _reject;

void main() {
  vec2 uv = gl_TexCoord[0].xy;
  vec4 c = texture2D(Picture, uv);
  vec4 s = texture2D(Shadow, uv);
  bool shadowed = false;
  if (c.a < 0.9 && _enabled != 0.0 && s.a > 0.0 && s.g == 0.0 && s.b == 0.0) {
    float a = s.a * (1.0 - _opacity);
    if (a > c.a || c.a < _reject) {
      c = vec4(0.0, 0.0, 0.0, a);
      shadowed = true;
    }
  }
  if (!shadowed && c.a < _reject) c.a = 0.0;
  gl_FragColor = c;
}
