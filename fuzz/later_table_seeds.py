# Seeds of the dbf_table fuzz target for tables beyond dBASE III: a Visual
# FoxPro table of its binary types and a dBASE IV table with an F field and
# a memo field, each with the choice bytes 00 and 0f.
#   python3 fuzz/later_table_seeds.py fuzz/corpus/dbf_table
import struct, sys
out = sys.argv[1]
def vfp():
    fields=[("NAME",'C',5,0,0),("N",'I',4,0,0),("B",'B',8,2,0),("Y",'Y',8,0,0),("T",'T',8,0,0),("M",'M',4,0,0),("V",'V',4,0,2),("_NullFlags",'0',1,0,5)]
    hl=32*(len(fields)+1)+1+263; rl=1+sum(f[2] for f in fields)
    h=bytearray(hl); h[0]=0x30; struct.pack_into('<IHH',h,4,2,hl,rl)
    off=1
    for i,(n,t,l,d,fl) in enumerate(fields):
        o=32*(i+1); h[o:o+len(n)]=n.encode(); h[o+11]=ord(t); struct.pack_into('<I',h,o+12,off); h[o+16]=l; h[o+17]=d; h[o+18]=fl; off+=l
    h[32*(len(fields)+1)]=13
    r=b' abcde'+struct.pack('<i',-5)+struct.pack('<d',2.5)+struct.pack('<q',12345)+struct.pack('<II',2451545,1000)+struct.pack('<I',8)+b'ab\x00\x02'+b'\x01'
    return bytes(h)+r+r+b'\x1a'
def iv():
    fields=[("NAME",'C',5,0),("X",'F',8,2),("NOTE",'M',10,0)]
    hl=32*(len(fields)+1)+1; rl=1+sum(f[2] for f in fields)
    h=bytearray(hl); h[0]=0x8B; struct.pack_into('<IHH',h,4,2,hl,rl)
    for i,(n,t,l,d) in enumerate(fields):
        o=32*(i+1); h[o:o+len(n)]=n.encode(); h[o+11]=ord(t); h[o+16]=l; h[o+17]=d
    h[hl-1]=13
    return bytes(h)+b' abcde   -1.25         1'+b'*fghij 1.5e+02          '+b'\x1a'
for name, choice, data in [("visual_00", 0, vfp()), ("visual_0f", 0x0f, vfp()), ("dbase4_float_00", 0, iv()), ("dbase4_float_0f", 0x0f, iv())]:
    open(f"{out}/{name}", "wb").write(bytes([choice]) + data)
