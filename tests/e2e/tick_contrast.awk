# How far a check box's ticked and unticked states stand apart on screen, by the WCAG 2 contrast
# ratio, from two ImageMagick pixel listings of the same window (`import -window ID txt:-`): the
# first with the box ticked, the second unticked, nothing else changed but the total. Only the
# band left of the sizes (the red text) and level with their rows counts, where the check boxes
# are; the total lies below it. Prints
#   LEFT TOP RIGHT BOTTOM RATIO N
# the box around the pixels that changed, the largest ratio between a pixel's two colours, and
# how many pixels changed by at least `need` to 1.
#   awk -v need=3 -v buttons=220,53,69 -f pixel_listing.awk -f tick_contrast.awk TICKED UNTICKED

FNR == 1 {
    read_header($0)
    listing++
    next
}

{
    colour = read_pixel($0)
    x = pixel_x
    y = pixel_y
    pixel[listing, x, y] = colour
    if (x > width) width = x
    if (y > height) height = y
    if (listing == 1 && colour == buttons && (above == "" || y < above)) above = y
}

END {
    if (above == "") above = height + 1
    # The sizes: the red text of the ticked listing, above the buttons.
    for (y = 0; y < above; y++)
        for (x = 0; x <= width; x++) {
            split(pixel[1, x, y], c, ",")
            if (!(c[1] > c[2] + 48 && c[1] > c[3] + 48)) continue
            if (red_left == "" || x < red_left) red_left = x
            if (red_top == "") red_top = y
            red_bottom = y
        }
    if (red_left == "") { print "no red sizes found" > "/dev/stderr"; exit 1 }
    best = 1
    count = 0
    for (y = red_top - 8; y <= red_bottom + 8; y++)
        for (x = 0; x < red_left; x++) {
            if (pixel[1, x, y] == pixel[2, x, y]) continue
            if (left == "" || x < left) left = x
            if (right == "" || x > right) right = x
            if (top == "") top = y
            bottom = y
            contrast = ratio(luminance(pixel[1, x, y]), luminance(pixel[2, x, y]))
            if (contrast > best) best = contrast
            if (contrast >= need) count++
        }
    if (left == "") { print "nothing changed left of the sizes" > "/dev/stderr"; exit 1 }
    printf "%d %d %d %d %.2f %d\n", left, top, right, bottom, best, count
}
