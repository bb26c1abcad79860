#version 120
// Colour correction of the picture: saturation about the luminance, channel gains, then brightness.
uniform sampler2D texture0;
uniform float _brightness;
uniform float _red;
uniform float _green;
uniform float _blue;
uniform float _saturation;

void main()
{
#ifdef SWAP_RB
    // A picture uploaded in its memory order (blue, green, red).
    vec4 colour = texture2D(texture0, gl_TexCoord[0].xy).bgra;
#else
    vec4 colour = texture2D(texture0, gl_TexCoord[0].xy);
#endif
    float luminance = dot(colour, vec4(0.2125, 0.7154, 0.0721, 0.0));
    vec3 rgb = mix(vec3(luminance), colour.rgb, _saturation);
    rgb = rgb * vec3(_red, _green, _blue) + vec3(_brightness);
    gl_FragColor = vec4(rgb, colour.a);
}
