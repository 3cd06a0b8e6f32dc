# Level against boost from the figures the BoostVoice test prints (before: the previous model files).
import os, numpy as np, matplotlib
matplotlib.use('Agg'); import matplotlib.pyplot as plt
HERE=os.path.dirname(os.path.abspath(__file__))
b=np.loadtxt(os.path.join(HERE,'levels-before.txt')); a=np.loadtxt(os.path.join(HERE,'levels-after.txt'))
plt.figure(figsize=(7,4.5))
plt.plot(b[:,0],b[:,1],'o-',color='tab:gray',label='before (previous model files)')
plt.plot(a[:,0],a[:,1],'o-',color='tab:red',label='after')
plt.axhline(0,color='k',lw=0.8,label='bypass'); plt.axhline(-2,color='k',lw=0.8,ls=':',label='2 dB below bypass')
plt.xlabel('boost (lowest value of each model slot, and 100)'); plt.ylabel('output RMS relative to bypass (dB)')
plt.title('Plucked phrase at -18 dBFS RMS through the plug-in, 48 kHz')
plt.grid(alpha=0.3); plt.legend(fontsize=8); plt.tight_layout()
plt.savefig(os.path.join(HERE,'..','level-vs-boost.png'),dpi=90)
