#!/usr/bin/env python3
"""Writes the two licence agreement texts (resources/text/licence.txt and licence_free.txt) with CR LF line ends,
the form the about panel shows. "%(PRODUCT)%" stands for the product title, which the about panel fills in.

    gen_licence_texts.py [RESOURCES_DIR]
"""

import os
import sys

COMMON_TERMS = """2. LICENCE GRANT
Kestrum grants you a non-exclusive, non-transferable licence to install and use %(PRODUCT)% on computers that you own or control, for any purpose, including commercial music production and live performance. Audio that you make with %(PRODUCT)% is yours; Kestrum claims no rights in it.

3. RESTRICTIONS
You may not rent, lease, sell, sublicense or distribute %(PRODUCT)% or any part of it, and you may not reverse engineer, decompile or disassemble it except where the law expressly permits this despite this restriction. You may not remove or alter any copyright notice in %(PRODUCT)%.

4. OWNERSHIP
%(PRODUCT)% is licensed, not sold. Kestrum and its licensors keep all title to and all rights in %(PRODUCT)%, its code, its artwork and its factory presets. The Inter typefaces included in %(PRODUCT)% are used under the SIL Open Font Licence 1.1.

5. UPDATES
When you ask it to, %(PRODUCT)% contacts Kestrum's update service to learn whether a newer version exists. Only the product name and the request itself are sent. Updates, when installed, are covered by this agreement unless they come with terms of their own.

6. NO WARRANTY
%(PRODUCT)% is provided "as is", without warranty of any kind, express or implied, including the warranties of merchantability, fitness for a particular purpose and non-infringement. You use it at your own risk. Protect your ears and your speakers: a distortion effect can produce very loud signals.

7. LIMITATION OF LIABILITY
To the extent the law allows, Kestrum is not liable for any indirect, incidental, special or consequential damages, including loss of data, profits or work, arising from the use of or the inability to use %(PRODUCT)%, even if advised of the possibility of such damages. Kestrum's total liability is limited to the amount you paid for %(PRODUCT)%.

8. TERMINATION
This agreement ends automatically if you fail to comply with it. When it ends you must stop using %(PRODUCT)% and delete all copies of it.

9. GENERAL
This agreement is the entire agreement between you and Kestrum about %(PRODUCT)%. If any part of it is found unenforceable, the rest remains in force.
"""

TEXTS = {
    "licence.txt": """END-USER LICENCE AGREEMENT FOR %(PRODUCT)%

Please read this agreement carefully before you use %(PRODUCT)%. By installing or using %(PRODUCT)% you accept its terms. If you do not accept them, do not install or use %(PRODUCT)%.

1. THE SOFTWARE
%(PRODUCT)% is a guitar distortion effect made by Kestrum, supplied as a stand-alone application and as a plug-in, together with its factory presets, images and documentation.

""" + COMMON_TERMS,
    "licence_free.txt": """END-USER LICENCE AGREEMENT FOR %(PRODUCT)% (FREE EDITION)

Please read this agreement carefully before you use %(PRODUCT)%. By installing or using %(PRODUCT)% you accept its terms. If you do not accept them, do not install or use %(PRODUCT)%.

1. THE SOFTWARE
%(PRODUCT)% is a guitar distortion effect made by Kestrum and offered free of charge, supplied as a stand-alone application and as a plug-in, together with its factory presets, images and documentation. You may give unmodified copies of the free edition's installer to others, free of charge.

""" + COMMON_TERMS.replace("You may not rent, lease, sell, sublicense or distribute", "You may not rent, lease, sell or sublicense"),
}


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    resources = argv[1] if len(argv) > 1 else os.path.join(here, "..", "resources")
    folder = os.path.join(resources, "text")
    os.makedirs(folder, exist_ok=True)
    for name, text in TEXTS.items():
        data = text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print("wrote %s (%d bytes)" % (name, len(data)))


if __name__ == "__main__":
    main(sys.argv)
