#version 120
// Shadow_Main_PS: the silhouette skewed, shifted, squashed and widened into a flat shadow.
uniform sampler2D Silhouette;  // unit 0
uniform float _skewX;
uniform float _skewY;
uniform float _scaleX;
uniform float _scaleY;
uniform float _offsetX;
uniform float _offsetY;
uniform float _raise;

#ifdef DOUBLE_BLUR
const float h = 0.015 * 2.0;
#else
const float h = 0.015;
#endif

void main() {
  vec2 p = gl_TexCoord[0].xy;
  p -= vec2(p.y * _skewX, p.x * _skewY);
  p += vec2(_offsetX, _offsetY);
  p /= vec2(_scaleX, _scaleY);
  float centre = texture2D(Silhouette, p).a;
  float sum = centre;
  sum += texture2D(Silhouette, p + _raise * vec2(0.0, -h)).a;
  sum += texture2D(Silhouette, p + _raise * vec2(0.0, h)).a;
  sum += texture2D(Silhouette, p + _raise * vec2(-h, 0.0)).a;
  sum += texture2D(Silhouette, p + _raise * vec2(h, 0.0)).a;
  sum += texture2D(Silhouette, p + _raise * vec2(h, h)).a;
  sum += texture2D(Silhouette, p + _raise * vec2(-h, -h)).a;
  sum += texture2D(Silhouette, p + _raise * vec2(h, -h)).a;
  sum += texture2D(Silhouette, p + _raise * vec2(-h, h)).a;
  if (sum > 0.0)
    gl_FragColor = vec4(0.0, 0.0, 0.0, sum / 9.0);
  else
    gl_FragColor = vec4(1.0, 1.0, 1.0, centre);
}
