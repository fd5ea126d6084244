<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:import href="common.xsl"/>
<xsl:include href="common.xsl"/>
<xsl:output method="xml" indent="no"/>
<xsl:variable name="data" select="document('data.xml')/labels"/>
<xsl:template match="/">
<view><xsl:for-each select="//set">
<item label="{$data/label[@key=current()/@key]}"><xsl:call-template name="shared"/></item>
</xsl:for-each></view>
</xsl:template>
</xsl:stylesheet>
%%
<?xml version="1.0"?>
<labels><label key="MSGID">Message identifier</label><label key="REF">Reference</label></labels>
%%
<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template name="shared"><xsl:value-of select="@pn"/>:<xsl:copy-of select="field[1]"/></xsl:template>
</xsl:stylesheet>
