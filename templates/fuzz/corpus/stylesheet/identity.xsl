<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="text"/>
<xsl:strip-space elements="*"/>
<xsl:template match="@*|node()"><xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy></xsl:template>
<xsl:template match="comp" priority="2"><xsl:message>component <xsl:value-of select="@can"/></xsl:message><xsl:value-of select="format-number(string-length(.), '#,##0.00')"/></xsl:template>
</xsl:stylesheet>
