# Shared by the contrast readers: the WCAG 2 contrast ratio, and the lines of ImageMagick's
# pixel listing (`import -window ID txt:-`). Given before the reader: awk -f pixel_listing.awk -f ...

function linear(c) {
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4
}
function luminance(colour, c) {
    split(colour, c, ",")
    return 0.2126 * linear(c[1] / 255) + 0.7152 * linear(c[2] / 255) + 0.0722 * linear(c[3] / 255)
}
function ratio(a, b) {
    return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05)
}

# The header, "# ImageMagick pixel enumeration: WIDTH,HEIGHT,MAX,srgb": sets listing_width,
# listing_height and listing_scale (MAX against 255).
function read_header(line, header) {
    split(line, header, /[:,]/)
    listing_width = header[2] + 0
    listing_height = header[3] + 0
    listing_scale = header[4] / 255
}

# A pixel, "X,Y: (R,G,B...)  #HEX  name": sets pixel_x and pixel_y and gives "R,G,B" (0 to 255).
function read_pixel(line, at, channel) {
    split(line, at, /[,:]/)
    pixel_x = at[1] + 0
    pixel_y = at[2] + 0
    match(line, /\([0-9.,]+\)/)
    split(substr(line, RSTART + 1, RLENGTH - 2), channel, ",")
    return sprintf("%d,%d,%d", channel[1] / listing_scale + 0.5, channel[2] / listing_scale + 0.5,
                   channel[3] / listing_scale + 0.5)
}
