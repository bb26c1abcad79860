#version 120
// PostProcessing_Main_Proc: lays the blurred shadow under the keyed picture and rejects weak alpha.
// NO_SHADOW: the variant for a source whose shadow is off (the shadow is not read).
uniform sampler2D Picture;  // unit 0: the keyed picture
uniform sampler2D Shadow;   // unit 1: the blurred shadow
uniform float _enabled;
uniform float _opacity;
uniform float _reject;
#ifdef COLORING
// The picture's colour correction, done here instead of in a pass of its own (the same maths as the
// colouring program; the alpha it leaves alone).
uniform float _brightness;
uniform float _red;
uniform float _green;
uniform float _blue;
uniform float _saturation;

vec4 Colour(vec4 colour) {
  float luminance = dot(colour, vec4(0.2125, 0.7154, 0.0721, 0.0));
  vec3 rgb = mix(vec3(luminance), colour.rgb, _saturation);
  rgb = rgb * vec3(_red, _green, _blue) + vec3(_brightness);
  return vec4(clamp(rgb, 0.0, 1.0), colour.a);
}
#else
vec4 Colour(vec4 colour) { return colour; }
#endif

void main() {
  vec2 uv = gl_TexCoord[0].xy;
  vec4 c = Colour(texture2D(Picture, uv));
  bool shadowed = false;
#ifndef NO_SHADOW
  vec4 s = texture2D(Shadow, uv);
  if (c.a < 0.9 && _enabled != 0.0 && s.a > 0.0 && s.g == 0.0 && s.b == 0.0) {
    float a = s.a * (1.0 - _opacity);
    if (a > c.a || c.a < _reject) {
      c = vec4(0.0, 0.0, 0.0, a);
      shadowed = true;
    }
  }
#endif
  if (!shadowed && c.a < _reject) c.a = 0.0;
  gl_FragColor = c;
}
