#!/usr/bin/env python3
"""Writes the sample studio set: mesh XML (converted to .mesh by OgreXMLConverter) and the PNG textures.

Usage: make_studio.py [OUTPUT_FOLDER]   (default: the folder of this script)
The .scene and .material files are written by hand and live beside this script. Studio.png, the picture
the scene file names as its thumbnail, is the set rendered through its camera by the scene test
(MC_STUDIO_SHOT=<png> ctest -R StudioSetRenderTest), without alpha.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def write_png(path, width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def floor_pixel(x, y):
    # Warm wooden boards: alternating plank tones with dark seams.
    if y % 16 == 0:
        return (70, 40, 25)
    return (150, 90, 55) if (y // 16 + (x // 32)) % 2 == 0 else (135, 80, 50)


def wall_pixel(x, y):
    # Blue panels with lighter joints.
    if x % 32 == 0 or y % 32 == 0:
        return (120, 150, 200)
    return (40, 70, 140)


def desk_pixel(x, y):
    # Light oak with a thin grain.
    return (210, 160, 60) if (x + y // 4) % 8 else (185, 135, 45)


def screen_pixel(x, y):
    # Placeholder shown while no video is bound: dark grey with a lighter frame.
    if x < 2 or y < 2 or x > 61 or y > 61:
        return (200, 200, 200)
    return (30, 30, 35)


def quad(corner, right, up, normal, repeat_u, repeat_v, segments=1):
    """A rectangle split into segments x segments cells: the lights are computed per vertex."""
    cx, cy, cz = corner
    verts, cells = [], []
    for j in range(segments + 1):
        for i in range(segments + 1):
            a, b = i / segments, j / segments
            position = (cx + right[0] * a + up[0] * b, cy + right[1] * a + up[1] * b, cz + right[2] * a + up[2] * b)
            verts.append((position, normal, (a * repeat_u, (1 - b) * repeat_v)))
    for j in range(segments):
        for i in range(segments):
            first = j * (segments + 1) + i
            cells.append((first, first + 1, first + segments + 2, first + segments + 1))
    return verts, cells


def box(size_x, size_y, size_z, base_y, repeat, segments=1):
    hx, hz = size_x / 2.0, size_z / 2.0
    y0, y1 = base_y, base_y + size_y
    return [
        quad((-hx, y0, hz), (size_x, 0, 0), (0, size_y, 0), (0, 0, 1), repeat, repeat, segments),     # front
        quad((hx, y0, -hz), (-size_x, 0, 0), (0, size_y, 0), (0, 0, -1), repeat, repeat, segments),   # back
        quad((hx, y0, hz), (0, 0, -size_z), (0, size_y, 0), (1, 0, 0), repeat, repeat, segments),     # right
        quad((-hx, y0, -hz), (0, 0, size_z), (0, size_y, 0), (-1, 0, 0), repeat, repeat, segments),   # left
        quad((-hx, y1, hz), (size_x, 0, 0), (0, 0, -size_z), (0, 1, 0), repeat, repeat, segments),    # top
        quad((-hx, y0, -hz), (size_x, 0, 0), (0, 0, size_z), (0, -1, 0), repeat, repeat, segments),   # bottom
    ]


def mesh_xml(quads, material):
    vertices, faces = [], []
    for (verts, cells) in quads:
        base = len(vertices)
        vertices.extend(verts)
        for (a, b, c, d) in cells:
            faces.append((base + a, base + b, base + c))
            faces.append((base + a, base + c, base + d))
    lines = ["<mesh>", "  <submeshes>",
             '    <submesh material="%s" usesharedvertices="false" use32bitindexes="false" operationtype="triangle_list">' % material,
             '      <faces count="%d">' % len(faces)]
    lines += ['        <face v1="%d" v2="%d" v3="%d"/>' % f for f in faces]
    lines += ["      </faces>", '      <geometry vertexcount="%d">' % len(vertices),
              '        <vertexbuffer positions="true" normals="true" texture_coords="1" texture_coord_dimensions_0="2">']
    for (p, n, t) in vertices:
        lines.append('          <vertex><position x="%g" y="%g" z="%g"/><normal x="%g" y="%g" z="%g"/>'
                     '<texcoord u="%g" v="%g"/></vertex>' % (p + n + t))
    lines += ["        </vertexbuffer>", "      </geometry>", "    </submesh>", "  </submeshes>", "</mesh>", ""]
    return "\n".join(lines)


MESHES = {
    # Floor: 18 m x 12 m at height 0, boards repeated.
    "StudioFloor": ([quad((-9, 0, 6), (18, 0, 0), (0, 0, -12), (0, 1, 0), 6, 4, 24)], "Studio/Floor"),
    # Back wall: 18 m x 7 m, 20 cm thick, its front face at z = -3.
    "StudioWall": (box(18, 7, 0.2, 0, 4, 12), "Studio/Wall"),
    # Desk: 2.4 m x 0.9 m x 0.8 m block.
    "StudioDesk": (box(2.4, 0.9, 0.8, 0, 1, 4), "Studio/Desk"),
    # Video screen: 16:9, 3.2 m x 1.8 m, centred on its node, facing +z.
    "StudioScreen16x9": ([quad((-1.6, -0.9, 0), (3.2, 0, 0), (0, 1.8, 0), (0, 0, 1), 1, 1)], "VideoASource"),
}

TEXTURES = {
    "studio_floor.png": floor_pixel,
    "studio_wall.png": wall_pixel,
    "studio_desk.png": desk_pixel,
    "studio_screen.png": screen_pixel,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    for name, pixel in TEXTURES.items():
        write_png(os.path.join(out, name), 64, 64, pixel)
    with tempfile.TemporaryDirectory() as work:
        for name, (quads, material) in MESHES.items():
            source = os.path.join(work, name + ".mesh.xml")
            with open(source, "w") as xml:
                xml.write(mesh_xml(quads, material))
            target = os.path.join(out, name + ".mesh")
            subprocess.run(["OgreXMLConverter", "-q", "-log", os.path.join(work, "converter.log"), source, target],
                           check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
